#include "MorseListener.h"

#include "Decimator.h"
#include "KeyingDecoder.h"
#include "KeyingThread.h"
#include "TimingModel.h"
#include "ToneChannel.h"
#include "ToneFinder.h"
#include "WindowTones.h"

#include "CodeTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// A tone followed this far from the pitch listened to is the same tone drifting.
constexpr double kDriftHz = 25;
// Frames in a row a new tone must show before it is listened to; then it is checked on every
// few frames.
constexpr int kFramesToAcquire = 2;
constexpr int kHopsBetweenChecks = 4;
// A tone not seen for this long has gone; what is heard this long after it was last seen is
// noise.
constexpr double kLossSeconds = 4;
constexpr double kHangSeconds = 0.5;
// The longest the sound is kept waiting for the sender's timing to be learnt.
constexpr double kLongestWaitForTiming = 8;
// The baseband is handed to the keying decoder this much at a time.
constexpr double kHandOverSeconds = 0.25;
// The averaging window for the window's own sound: far shorter than its dot (109.5 ms), longer
// than the 3.7 ms between its dashes.
constexpr double kWindowToneWindow = 0.03;
// How far above the noise's amplitude over that window a mark of the window's sound must stand.
constexpr double kWindowMarkOverNoise = 4;

double windowFor(double dot)
{
    return std::clamp(kWindowShare * dot, kShortestWindow, kLongestWindow);
}

// The levels of marks and spaces in a stretch of amplitudes: the two means that split them best.
std::pair<double, double> twoLevels(const std::vector<float>& amplitudes)
{
    if (amplitudes.empty())
        return {0, 0};
    // The starting points from every fourth amplitude: plenty for where two means begin.
    std::vector<float> sorted;
    sorted.reserve(amplitudes.size() / 4 + 1);
    for (std::size_t i = 0; i < amplitudes.size(); i += 4)
        sorted.push_back(amplitudes[i]);
    const auto at = [&](std::size_t percent) {
        const auto nth = sorted.begin() + std::ptrdiff_t(sorted.size() * percent / 100);
        std::nth_element(sorted.begin(), nth, sorted.end());
        return double(*nth);
    };
    double high = at(95);
    double low = at(10);
    for (int round = 0; round < 3; ++round) {
        const double middle = (high + low) / 2;
        double highSum = 0, lowSum = 0;
        std::size_t highCount = 0, lowCount = 0;
        for (const float a : amplitudes) {
            if (a > middle) {
                highSum += a;
                ++highCount;
            } else {
                lowSum += a;
                ++lowCount;
            }
        }
        if (highCount == 0 || lowCount == 0)
            break;
        high = highSum / double(highCount);
        low = lowSum / double(lowCount);
    }
    return {high, low};
}

// The runs of a stretch of amplitudes, the key taken as down above 60 % of the way from the
// space level to the mark level and up again below 40 %; runs shorter than `shortest` between
// two of the other kind are noise and join them.
std::vector<KeyRun> runsOf(const std::vector<float>& amplitudes, double first, double each,
                           double mark, double space, double shortest)
{
    std::vector<KeyRun> runs;
    const double up = space + 0.6 * (mark - space);
    const double down = space + 0.4 * (mark - space);
    bool keyDown = false;
    std::size_t since = 0;
    const auto end = [&](std::size_t i) {
        const KeyRun run{keyDown, first + double(since) * each, double(i - since) * each};
        // Before the first mark nothing counts; the run going on at the end is not over.
        if (runs.empty() && !keyDown)
            return;
        if (runs.size() >= 2 && runs.back().length < shortest) {
            runs.pop_back();
            runs.back().length = run.end() - runs.back().start;
            return;
        }
        runs.push_back(run);
    };
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        if (keyDown ? amplitudes[i] < down : amplitudes[i] > up) {
            if (i > since)
                end(i);
            keyDown = !keyDown;
            since = i;
        }
    }
    if (!runs.empty() && runs.back().length < shortest)
        runs.pop_back();
    return runs;
}

// The letters the program knows, as the engine's table writes them (without the two spaces
// that end each entry): only these are read as letters.
const std::vector<std::string_view>& knownLetters()
{
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> result;
        for (const std::u16string_view entry : MORSECodes) {
            std::string code;
            for (const char16_t c : entry)
                if (c == u'.' || c == u'-')
                    code += char(c);
            result.push_back(code);
        }
        return result;
    }();
    static const std::vector<std::string_view> views(codes.begin(), codes.end());
    return views;
}

// The keying decoder, on this thread or a thread of its own.
class Keying {
public:
    Keying(double lag, bool background)
    {
        if (background)
            m_threaded.emplace(lag, knownLetters());
        else
            m_direct.emplace(lag, knownLetters());
    }
    void setModel(double dot, double unit, double tone, double noise)
    {
        m_direct ? m_direct->setModel(dot, unit, tone, noise)
                 : m_threaded->setModel(dot, unit, tone, noise);
    }
    void hear(std::span<const std::complex<float>> values, double dumpSeconds)
    {
        m_direct ? m_direct->hear(values, dumpSeconds) : m_threaded->hear(values, dumpSeconds);
    }
    void flush() { m_direct ? m_direct->flush() : m_threaded->flush(); }
    void settle()
    {
        if (m_threaded)
            m_threaded->settle();
    }
    std::string take()
    {
        if (m_threaded)
            return m_threaded->take();
        std::string taken;
        taken.swap(m_direct->output());
        return taken;
    }
    void discard() { m_direct ? m_direct->output().clear() : m_threaded->discard(); }
    bool wordEnded() const { return m_direct ? m_direct->wordEnded() : m_threaded->wordEnded(); }

private:
    std::optional<KeyingDecoder> m_direct;
    std::optional<KeyingThread> m_threaded;
};

// Samples waiting until a tone is found, so that it is heard from its start.
class DelayLine {
public:
    explicit DelayLine(std::size_t capacity) : m_ring(capacity) {}

    std::size_t size() const { return m_size; }
    // Keeps the latest samples; returns how many of the oldest it had to let go.
    std::size_t push(std::span<const float> samples)
    {
        std::size_t dropped = 0;
        for (const float s : samples) {
            m_ring[(m_start + m_size) % m_ring.size()] = s;
            if (m_size < m_ring.size()) {
                ++m_size;
            } else {
                m_start = (m_start + 1) % m_ring.size();
                ++dropped;
            }
        }
        return dropped;
    }
    // Takes every sample out, oldest first, in at most two pieces.
    template <typename Use> void drain(Use&& use)
    {
        const std::size_t first = std::min(m_size, m_ring.size() - m_start);
        use(std::span<const float>(m_ring.data() + m_start, first));
        if (m_size > first)
            use(std::span<const float>(m_ring.data(), m_size - first));
        m_start = 0;
        m_size = 0;
    }

private:
    std::vector<float> m_ring;
    std::size_t m_start = 0;
    std::size_t m_size = 0;
};

} // namespace

struct MorseListener::State {
    State(double rate, ListenerSettings settings)
        : inputRate(rate), decimator(int(std::lround(rate))), analysisRate(decimator.outputRate()),
          finder(analysisRate),
          delay(std::size_t(analysisRate * settings.lookAheadSeconds / 2) + 1),
          keying(settings.lookAheadSeconds / 2, settings.decideInBackground)
    {
    }

    void hearHop(std::span<const float> hop);
    void track();
    void acquire(double hz);
    void listenTo(std::span<const float> samples);
    void survey();
    // The window whose runs over the last seconds fit Morse best, its mark level and runs.
    struct Trial {
        double window = 0;
        double mark = 0;
        std::vector<KeyRun> runs;
    };
    Trial bestWindowAmong(const std::vector<double>& windows) const;
    double surveySpan() const
    {
        return timing.established() ? std::clamp(kSurveyDots * timing.dotSeconds(),
                                                 kFewestSurveySeconds, ToneChannel::kKeptSeconds)
                                    : kSurveySeconds;
    }
    void decode(bool now = false);
    std::array<double, 4> handedModel{};

    double inputRate;
    Decimator decimator;
    double analysisRate;
    ToneFinder finder;
    DelayLine delay;
    std::vector<float> analysis; // decimated samples not yet analysed
    std::int64_t analysed = 0;   // decimated samples analysed: the finder's clock
    std::int64_t dropped = 0;    // let go from the delay line unheard
    std::int64_t fedSamples = 0;
    bool finished = false;

    std::optional<ToneChannel> channel;
    double lastPitch = 0;
    int framesSeen = 0;
    int hopsSinceCheck = 0;
    std::int64_t hopsHeard = 0;
    double lastPresent = -1e300;
    double nextSurvey = 0;
    double window = 0; // the averaging window the timing was last found with
    int surveys = 0;
    double tone = 0;                           // the tone's amplitude in the baseband values
    std::vector<std::complex<float>> baseband; // heard, not yet read
    TimingModel timing;
    Keying keying;

    // A tone at one of the window's pitches: the other is listened to as well, until the marks
    // show whether the sound is the window's.
    struct WindowSound {
        ToneChannel partner;
        bool mainIsDot;
        KeyFollower mainKey;
        KeyFollower partnerKey;
        WindowToneReader reader;
        std::vector<std::complex<float>> partnerValues;
        std::vector<KeyRun> runs;
        double nextLevels = 0;
    };
    std::optional<WindowSound> windowSound;
    bool windowMode = false;
    void listenForWindow(std::span<const float> samples, std::size_t newValues);
    void settleWindow();
};

void MorseListener::State::acquire(double hz)
{
    channel.emplace(analysisRate);
    channel->tune(hz);
    channel->setNoise(finder.noiseAt(hz));
    channel->startAt(double(dropped) / analysisRate);
    window = 0;
    tone = 0;
    nextSurvey = 0;
    windowSound.reset();
    windowMode = false;
    if (isWindowDotPitch(hz) || isWindowDashPitch(hz)) {
        const bool dot = isWindowDotPitch(hz);
        windowSound.emplace(WindowSound{ToneChannel(analysisRate),
                                        dot,
                                        KeyFollower(channel->basebandSeconds(), kWindowToneWindow),
                                        KeyFollower(channel->basebandSeconds(), kWindowToneWindow),
                                        WindowToneReader(),
                                        {},
                                        {},
                                        0});
        windowSound->partner.tune(dot ? kWindowDashHz : kWindowDotHz);
        windowSound->partner.startAt(channel->now());
    }
    // The tone is heard from the oldest sound kept; from now on the sound goes straight through.
    delay.drain([&](std::span<const float> piece) { listenTo(piece); });
}

void MorseListener::State::track()
{
    const double now = double(analysed) / analysisRate;
    if (!channel) {
        const TonePeak peak = finder.strongest();
        framesSeen = peak ? framesSeen + 1 : 0;
        if (framesSeen >= kFramesToAcquire) {
            lastPresent = now;
            acquire(peak.hz);
        }
        return;
    }
    // A tone being listened to is checked on now and then: it changes slowly.
    if (++hopsSinceCheck < kHopsBetweenChecks)
        return;
    hopsSinceCheck = 0;
    const TonePeak peak = finder.near(channel->pitch(), kDriftHz);
    if (finder.prominenceAt(channel->pitch()) >= 1)
        lastPresent = now;
    channel->setNoise(finder.noiseAt(channel->pitch()));
    // Drift: the pitch follows the peak near it (finer, the survey follows its phase).
    if (peak) {
        const double moved = 0.3 * (peak.hz - channel->pitch());
        if (std::abs(moved) > 0.2)
            channel->tune(channel->pitch() + moved);
    }
    if (now - lastPresent > kLossSeconds) {
        // The tone has gone: what was heard of it is decided, and another may be found.
        decode(true);
        keying.flush();
        settleWindow();
        baseband.clear();
        lastPitch = channel->pitch();
        channel.reset();
        framesSeen = 0;
    }
}

void MorseListener::State::survey()
{
    // The pitch, finer than the spectrum tells it: coherent reading wants the phase to hold
    // over a dash.
    const double error = channel->pitchError(surveySpan());
    if (std::abs(error) < kDriftHz)
        channel->tune(channel->pitch() + 0.7 * error);

    // The window whose runs fit Morse's lengths best, among a few: a window much shorter than
    // the dots makes marks and gaps of random lengths out of noise; one longer than the dots
    // smears them. Once one fits, it is tried alone, with its neighbours now and then, and all
    // again as soon as it no longer fits (the sender has changed speed, say).
    std::vector<double> windows;
    if (window > 0 && ++surveys % kSurveysBetweenNeighbours != 0)
        windows = {window};
    else if (window > 0)
        windows = {std::max(window / kWindowStep, kShortestWindow), window,
                   std::min(window * kWindowStep, kLongestWindow)};
    Trial best = bestWindowAmong(windows);
    if (best.runs.empty())
        best = bestWindowAmong(std::vector<double>(kFirstWindows.begin(), kFirstWindows.end()));
    if (best.runs.empty())
        return;
    timing.fit(best.runs);
    window = windowFor(timing.dotSeconds());
    // The mean amplitude of marks holds the noise's power besides the tone's.
    const double windowNoise =
        channel->basebandNoisePower() * channel->basebandSeconds() / best.window;
    tone = std::sqrt(std::max(best.mark * best.mark - windowNoise, 0.25 * best.mark * best.mark));
}

MorseListener::State::Trial
MorseListener::State::bestWindowAmong(const std::vector<double>& windows) const
{
    Trial best;
    double bestMisfit = kMostMisfit;
    std::vector<float> amplitudes;
    for (const double w : windows) {
        const double first = channel->amplitudes(w, surveySpan(), kSurveyStep, amplitudes);
        const auto [mark, space] = twoLevels(amplitudes);
        std::vector<KeyRun> runs =
            runsOf(amplitudes, first, kSurveyStep * channel->basebandSeconds(), mark, space, w / 2);
        if (std::count_if(runs.begin(), runs.end(), [](const KeyRun& r) { return r.down; }) < 3)
            continue;
        const double dot =
            TimingModel::fitDot(runs, timing.established() ? timing.dotSeconds() : 0);
        const double misfit = TimingModel::misfit(dot, runs);
        if (dot >= w && misfit < bestMisfit) {
            bestMisfit = misfit;
            best = {w, mark, std::move(runs)};
        }
    }
    return best;
}

void MorseListener::State::decode(bool now)
{
    if (!channel || !timing.established() || tone <= 0)
        return;
    // Handed on a part of a second at a time (to a decoder on another thread, each hand-over
    // costs), or at once when asked.
    if (!now && double(baseband.size()) * channel->basebandSeconds() < kHandOverSeconds)
        return;
    const std::array<double, 4> model{timing.dotSeconds(), timing.spacingUnitSeconds(), tone,
                                      channel->basebandNoisePower()};
    if (model != handedModel) {
        keying.setModel(model[0], model[1], model[2], model[3]);
        handedModel = model;
    }
    keying.hear(baseband, channel->basebandSeconds());
    baseband.clear();
}

void MorseListener::State::listenForWindow(std::span<const float> samples, std::size_t newValues)
{
    WindowSound& w = *windowSound;
    w.partnerValues.clear();
    w.partner.process(samples, w.partnerValues);
    const double step = channel->basebandSeconds();
    if (channel->now() >= w.nextLevels) {
        // Each pitch's levels from its last seconds. The two sounds are equally loud, so a pitch
        // that has not sounded yet (a line of dots alone, so far) takes the other's mark level.
        std::vector<float> amplitudes;
        channel->amplitudes(kWindowToneWindow, kSurveySeconds, 1, amplitudes);
        const auto main = twoLevels(amplitudes);
        w.partner.amplitudes(kWindowToneWindow, kSurveySeconds, 1, amplitudes);
        const auto partner = twoLevels(amplitudes);
        const double loudest = std::max(main.first, partner.first);
        // The sound kept from before the tone was found comes first, and after a long quiet it
        // may hold nothing of the tone yet: levels taken from quiet or noise alone would read
        // marks into it. They wait until a mark stands well out of the noise.
        const double noise = std::sqrt(channel->basebandNoisePower() * channel->basebandSeconds() /
                                       kWindowToneWindow);
        if (loudest > kWindowMarkOverNoise * noise && loudest > 0) {
            w.mainKey.setLevels(loudest, std::min(main.second, 0.25 * loudest));
            w.partnerKey.setLevels(loudest, std::min(partner.second, 0.25 * loudest));
            w.nextLevels = channel->now() + kSurveyEvery;
        }
    }
    const double start = channel->now() - double(newValues) * step;
    w.runs.clear();
    const auto marksOf = [&](KeyFollower& key, std::span<const std::complex<float>> values,
                             bool dot) {
        std::vector<KeyRun> found;
        key.follow(values, start, found);
        for (const KeyRun& run : found)
            if (run.down)
                w.runs.push_back({dot, run.start, run.length});
    };
    marksOf(w.mainKey, std::span(baseband).last(newValues), w.mainIsDot);
    marksOf(w.partnerKey, w.partnerValues, !w.mainIsDot);
    // The sounds never overlap: in order of their starts they are in order of their ends. (A
    // run's `down` carries which pitch it was heard at: true for the dot's.)
    std::sort(w.runs.begin(), w.runs.end(),
              [](const KeyRun& a, const KeyRun& b) { return a.start < b.start; });
    for (const KeyRun& run : w.runs)
        w.reader.add({true, run.start, run.length}, run.down);
    w.reader.advance(channel->now() - kWindowToneWindow,
                     w.mainKey.keyDown() || w.partnerKey.keyDown());
    if (w.reader.verdict() == WindowToneReader::Verdict::window)
        windowMode = true;
    else if (w.reader.verdict() == WindowToneReader::Verdict::other && !windowMode)
        windowSound.reset();
}

void MorseListener::State::settleWindow()
{
    // At the end, a few marks that kept to the window's slots are taken as the window's.
    if (!windowSound)
        return;
    windowSound->reader.finish();
    if (windowSound->reader.verdict() != WindowToneReader::Verdict::other &&
        !windowSound->reader.output().empty())
        windowMode = true;
}

void MorseListener::State::listenTo(std::span<const float> samples)
{
    if (!channel || samples.empty())
        return;
    const std::size_t before = baseband.size();
    channel->process(samples, baseband);
    // What is heard after the tone was last seen is noise: read as silence.
    if (channel->now() > lastPresent + kHangSeconds)
        std::fill(baseband.begin() + std::ptrdiff_t(before), baseband.end(), std::complex<float>{});
    if (windowSound)
        listenForWindow(samples, baseband.size() - before);
    if (windowMode) {
        baseband.clear();
        return;
    }
    if (channel->now() >= nextSurvey) {
        survey();
        nextSurvey = channel->now() + (timing.established()
                                           ? std::clamp(kSurveyEveryDots * timing.dotSeconds(),
                                                        kSoonestSurvey, kSurveyEvery)
                                           : kSurveyEvery);
    }
    decode();
    // Until the timing is known the sound waits, up to a limit.
    const auto waiting = std::size_t(kLongestWaitForTiming / channel->basebandSeconds());
    if (baseband.size() > waiting)
        baseband.erase(baseband.begin(), baseband.end() - std::ptrdiff_t(waiting));
}

void MorseListener::State::hearHop(std::span<const float> hop)
{
    // A tone being followed needs the spectrum only now and then (see track()).
    finder.analyse(hop, !channel || ++hopsHeard % 2 == 0);
    analysed += std::int64_t(hop.size());
    track();
    if (channel)
        listenTo(hop);
    else
        dropped += std::int64_t(delay.push(hop));
}

MorseListener::MorseListener(double sampleRate, ListenerSettings settings)
    : m(std::make_unique<State>(sampleRate, settings))
{
}

MorseListener::~MorseListener() = default;

void MorseListener::feed(std::span<const float> samples)
{
    if (m->finished)
        return;
    m->fedSamples += std::int64_t(samples.size());
    m->decimator.process(samples, m->analysis);
    const auto hop = std::size_t(m->finder.hop());
    std::size_t at = 0;
    for (; at + hop <= m->analysis.size(); at += hop)
        m->hearHop(std::span<const float>(m->analysis.data() + at, hop));
    m->analysis.erase(m->analysis.begin(), m->analysis.begin() + std::ptrdiff_t(at));
}

void MorseListener::finish()
{
    if (m->finished)
        return;
    // The last part-hop: analysed padded with silence, heard as it is.
    if (!m->analysis.empty()) {
        const std::size_t real = m->analysis.size();
        m->analysis.resize(std::size_t(m->finder.hop()), 0.0f);
        m->finder.analyse(m->analysis);
        m->analysed += std::int64_t(real);
        m->track();
        const std::span<const float> rest(m->analysis.data(), real);
        if (m->channel)
            m->listenTo(rest);
        else
            m->dropped += std::int64_t(m->delay.push(rest));
        m->analysis.clear();
    }
    // A tone found only at the very end is heard from the oldest sound kept.
    if (!m->channel) {
        if (const TonePeak peak = m->finder.strongest())
            m->acquire(peak.hz);
    }
    if (m->channel) {
        m->survey();
        m->decode(true);
    }
    m->keying.flush();
    m->keying.settle();
    m->settleWindow();
    m->finished = true;
}

std::string MorseListener::takeMorse()
{
    std::string piece;
    if (m->windowSound && (m->windowMode || m->finished)) {
        if (m->windowMode) {
            piece.swap(m->windowSound->reader.output());
            m->keying.discard();
            return piece;
        }
    } else if (m->windowSound) {
        // Held until the marks show whose sound it is.
        return piece;
    }
    return m->keying.take();
}

bool MorseListener::wordEnded() const
{
    return m->windowMode ? m->windowSound->reader.wordEnded() : m->keying.wordEnded();
}

Heard MorseListener::heard() const
{
    Heard heard;
    heard.pitchHz = m->channel ? m->channel->pitch() : m->lastPitch;
    if (m->windowMode) {
        heard.windowTones = true;
        heard.pitchHz = kWindowDotHz;
        heard.dashPitchHz = kWindowDashHz;
        heard.wpm = heard.overallWpm = 1.2 / kWindowSlotSeconds;
        return heard;
    }
    if (m->timing.established()) {
        const double dot = m->timing.dotSeconds();
        const double unit = m->timing.spacingUnitSeconds();
        heard.wpm = 1.2 / dot;
        heard.overallWpm = 60 / (31 * dot + 19 * unit);
    }
    return heard;
}

double MorseListener::seconds() const
{
    return double(m->fedSamples) / m->inputRate;
}

} // namespace lexovo::morse
