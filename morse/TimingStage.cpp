#include "TimingStage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lexovo::morse {

namespace {

// The averaging window against a dot: close to the dot (the best filter for a keyed tone in
// white noise), a little shorter so that a dot still reaches its full level.
constexpr double kWindowShare = 0.75;
constexpr double kShortestWindow = 0.008;
constexpr double kLongestWindow = 0.075;
// Windows tried on a tone just found, the speed not yet known; later the window in use and one
// either side of it.
constexpr std::array<double, 6> kFirstWindows{0.01, 0.015, 0.022, 0.033, 0.05, 0.075};
constexpr double kWindowStep = 1.5;
// Runs of noise fit Morse's lengths about 0.1 badly on average (see TimingModel::misfit), a few
// seconds of them now and then as well as 0.065; runs of Morse heard well, under 0.04.
constexpr double kMostMisfit = 0.05;
// The timing and levels are taken from the last seconds heard: about fifty dots' worth (a sender
// who changes speed is followed within that), within these bounds; and every fifteen dots.
constexpr double kSurveyDots = 50;
constexpr double kSurveySeconds = 6;
constexpr double kFewestSurveySeconds = 3;
constexpr double kSurveyEveryDots = 15;
constexpr double kSurveyEvery = 2;
constexpr double kSoonestSurvey = 1;
constexpr int kSurveyStep = 3;
// Once a window fits, the windows either side of it are tried every few surveys only.
constexpr int kSurveysBetweenNeighbours = 3;
// Marks a stretch needs before its runs are worth fitting, while more may come.
constexpr long kFewestMarks = 3;

double windowFor(double dot)
{
    return std::clamp(kWindowShare * dot, kShortestWindow, kLongestWindow);
}

} // namespace

double TimingStage::spanSeconds() const
{
    return established() ? std::clamp(kSurveyDots * m_model.dotSeconds(), kFewestSurveySeconds,
                                      ToneChannel::kKeptSeconds)
                         : kSurveySeconds;
}

void TimingStage::process(std::span<const KeyRun> runs, std::vector<Timing>& timings)
{
    m_model.fit(runs);
    if (established())
        timings.push_back(timing());
}

void TimingStage::processEnding(std::span<const KeyRun> runs, std::vector<Timing>& timings)
{
    m_model.fit(runs, true);
    if (established())
        timings.push_back(timing());
}

void TimingStage::survey(const ToneChannel& filter, bool ending)
{
    const long fewestMarks = ending ? 1 : kFewestMarks;
    // Once a window fits, it is tried alone, with its neighbours now and then, and all again as
    // soon as it no longer fits (the sender has changed speed, say).
    std::vector<double> windows;
    if (m_window > 0 && ++m_surveys % kSurveysBetweenNeighbours != 0)
        windows = {m_window};
    else if (m_window > 0)
        windows = {std::max(m_window / kWindowStep, kShortestWindow), m_window,
                   std::min(m_window * kWindowStep, kLongestWindow)};
    Trial best = bestWindowAmong(filter, windows, fewestMarks);
    if (best.runs.empty())
        best = bestWindowAmong(
            filter, std::vector<double>(kFirstWindows.begin(), kFirstWindows.end()), fewestMarks);
    if (best.runs.empty())
        return scheduleAfter(filter.now());
    std::vector<Timing> timings;
    if (ending)
        processEnding(best.runs, timings);
    else
        process(best.runs, timings);
    m_window = windowFor(m_model.dotSeconds());
    // The mean amplitude of marks holds the noise's power over the window besides the tone's.
    m_tone = LevelTracker::toneAmplitude(best.mark, filter.basebandNoisePower() *
                                                        filter.basebandSeconds() / best.window);
    scheduleAfter(filter.now());
}

void TimingStage::scheduleAfter(double nowSeconds)
{
    m_nextSurvey = nowSeconds + (established() ? std::clamp(kSurveyEveryDots * m_model.dotSeconds(),
                                                            kSoonestSurvey, kSurveyEvery)
                                               : kSurveyEvery);
}

TimingStage::Trial TimingStage::bestWindowAmong(const ToneChannel& filter,
                                                const std::vector<double>& windows,
                                                long fewestMarks) const
{
    // The window whose runs fit Morse best; but when a few marks are all there is, and nothing is
    // known yet, the shortest whose runs fit (a window long enough to fill the gaps of a short
    // letter makes one mark of it, which fits as well as anything).
    const bool shortestFitting = !established() && fewestMarks < kFewestMarks;
    Trial best;
    double bestMisfit = kMostMisfit;
    std::vector<float> amplitudes;
    for (const double w : windows) {
        if (shortestFitting && !best.runs.empty())
            break;
        const double first = filter.amplitudes(w, spanSeconds(), kSurveyStep, amplitudes);
        LevelTracker levels;
        levels.setClock(first, kSurveyStep * filter.basebandSeconds());
        levels.setShortest(w / 2);
        levels.setEnding(fewestMarks < kFewestMarks);
        std::vector<KeyRun> runs;
        levels.process(amplitudes, runs);
        if (std::count_if(runs.begin(), runs.end(), [](const KeyRun& r) { return r.down; }) <
            fewestMarks)
            continue;
        double dot = TimingModel::fitDot(runs, established() ? m_model.dotSeconds() : 0);
        // Long gaps fit as pauses: Farnsworth spacing stretches gaps past a word gap's length.
        double misfit = TimingModel::misfit(dot, runs, true);
        if (established() && misfit >= kMostMisfit) {
            // Far from the known timing, perhaps (see TimingModel::fit).
            dot = TimingModel::fitDot(runs);
            misfit = TimingModel::misfit(dot, runs, true);
        }
        if (dot >= w && misfit < bestMisfit) {
            bestMisfit = misfit;
            best = {w, levels.markLevel(), std::move(runs)};
        }
    }
    return best;
}

} // namespace lexovo::morse
