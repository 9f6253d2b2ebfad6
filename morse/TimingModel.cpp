#include "TimingModel.h"

#include "MorseTiming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lexovo::morse {

namespace {

// Marks needed before the timing is taken as known, while more may come.
constexpr int kFewestMarks = 4;
// Runs that fit two dots equally well (a row of like marks a like gap apart: dots a dot apart or
// dashes a letter gap apart) are taken at the speed nearer the one most sent, with this weight
// per squared logarithm of the ratio; it is far below what one run that fits badly costs
// (kWorstMiss squared), so it decides only between fits the runs cannot tell apart.
constexpr double kMostSentWpm = 18;
constexpr double kSpeedPriorWeight = 0.02;
// Dots tried when the timing is not known yet: 12 ms (100 WPM) to 400 ms (3 WPM).
constexpr double kShortestDot = 0.012;
constexpr double kLongestDot = 0.4;
// Farnsworth spacing stretches the gaps' unit up to this many dots (5 WPM overall with letters
// at 60 WPM is about 30).
constexpr double kLongestUnit = 32;
// A run off by more than this factor from every length it could be counts as this far off.
const double kWorstMiss = std::log(1.45);

double miss(double length, double unit, std::span<const int> multiples)
{
    double best = kWorstMiss * kWorstMiss;
    for (const int k : multiples) {
        const double off = std::log(length / (k * unit));
        best = std::min(best, off * off);
    }
    return best;
}

// The same, for a grid of units: the logarithms taken once.
struct LogLengths {
    explicit LogLengths(std::span<const KeyRun> runs, double longerThan = 0)
    {
        for (const KeyRun& run : runs)
            if (run.down || run.length > longerThan)
                entries.push_back({std::log(run.length), run.down});
    }
    // The summed misses of marks against {1, 3} units and gaps against `gapMultiples`.
    double cost(double logUnit, std::span<const double> markMultiples,
                std::span<const double> gapMultiples, bool gapsOnly) const
    {
        const double worst = kWorstMiss * kWorstMiss;
        double total = 0;
        for (const Entry& entry : entries) {
            if (gapsOnly && entry.down)
                continue;
            double best = worst;
            for (const double logK : entry.down ? markMultiples : gapMultiples) {
                const double off = entry.log - logUnit - logK;
                best = std::min(best, off * off);
            }
            total += best;
        }
        return total;
    }
    struct Entry {
        double log;
        bool down;
    };
    std::vector<Entry> entries;
};

const std::array<double, 2> kLogMarkUnits{0, std::log(3.0)};
const std::array<double, 3> kLogSpaceUnits{0, std::log(3.0), std::log(7.0)};
const std::array<double, 2> kLogGapUnits{std::log(3.0), std::log(7.0)};

// A timing this far from the known one (as a share of it) is a jump.
constexpr double kFarApart = 0.3;
// How far from a dot given as near the fit looks.
constexpr double kNearFactor = 2.5;
// Fits of the gaps closer than this count as equal.
constexpr double kAsGood = 0.01;
// How much worse per gap plain spacing (the unit a dot) may fit than stretched spacing and
// still be taken: a gap 10 % off its length.
const double kPlainSpacingSlack = std::log(1.1) * std::log(1.1);
// How much better a fresh timing must explain the runs to replace the one known: most of one
// run's worst misfit.
constexpr double kClearlyBetter = 0.1;
// A fresh timing that leaves less than this share of the known one's misfit is taken at once.
constexpr double kObviouslyBetter = 0.25;

constexpr double kWordGapUnits = 7;
// A gap this many dots long or longer is no gap inside a letter.
constexpr double kLetterGapAtLeast = 2;
constexpr std::array<int, 2> kMarkUnits{1, 3};
constexpr std::array<int, 3> kSpaceUnits{1, 3, 7};
constexpr std::array<int, 2> kGapUnits{3, 7};
constexpr std::array<int, 1> kElementUnits{1};

} // namespace

double TimingModel::fitDot(std::span<const KeyRun> runs, double near)
{
    // The dot that fits the marks and gaps best, counting each misfit only so far; between equal
    // fits, the one nearer the speed most sent.
    const LogLengths lengths(runs);
    const double from = near > 0 ? std::max(kShortestDot, near / kNearFactor) : kShortestDot;
    const double to = near > 0 ? std::min(kLongestDot, near * kNearFactor) : kLongestDot;
    double best = from;
    double bestCost = 1e300;
    const double logMostSent = std::log(dotSecondsAt(kMostSentWpm));
    for (double dot = from; dot <= to; dot *= 1.03) {
        const double off = std::log(dot) - logMostSent;
        const double cost = lengths.cost(std::log(dot), kLogMarkUnits, kLogSpaceUnits, false) +
                            kSpeedPriorWeight * off * off;
        if (cost < bestCost - 1e-9) {
            bestCost = cost;
            best = dot;
        }
    }
    return best;
}

double TimingModel::fitUnit(std::span<const KeyRun> runs, double dot)
{
    // The gaps longer than two dots as three or seven units. Gaps of one length alone fit two
    // units alike (as letter gaps or as word gaps): then the dot itself, as plain spacing has it,
    // and failing that the longer unit, letter gaps being the more common.
    const LogLengths gaps(runs, 2 * dot);
    if (std::none_of(gaps.entries.begin(), gaps.entries.end(),
                     [](const auto& e) { return !e.down; }))
        return dot;
    std::vector<std::pair<double, double>> fits; // unit, cost
    for (double unit = dot; unit <= kLongestUnit * dot; unit *= 1.02)
        fits.emplace_back(unit, gaps.cost(std::log(unit), kLogMarkUnits, kLogGapUnits, true));
    double least = 1e300;
    for (const auto& [unit, cost] : fits)
        least = std::min(least, cost);
    const double good = least + kAsGood;
    // Plain spacing unless the gaps say otherwise: each gap may be as far off it as a dot
    // measured a little long or short makes it.
    const auto gapCount = std::count_if(gaps.entries.begin(), gaps.entries.end(),
                                        [](const auto& e) { return !e.down; });
    if (fits.front().second <= least + kPlainSpacingSlack * double(gapCount))
        return dot;
    for (auto fit = fits.rbegin(); fit != fits.rend(); ++fit)
        if (fit->second <= good)
            return fit->first;
    return dot;
}

void TimingModel::fit(std::span<const KeyRun> runs, bool ending)
{
    const auto marks =
        std::count_if(runs.begin(), runs.end(), [](const KeyRun& r) { return r.down; });
    if (marks == 0)
        return;
    const double dot = fitDot(runs, m_established ? m_dot : 0);
    Timing timing = refined({dot, fitUnit(runs, dot)}, runs);
    if (m_established) {
        // A dot found far from the known one, beyond where the search near it looks: the known
        // one may have been learnt from noise, or the sender has changed speed by more than that.
        const double anyDot = fitDot(runs);
        const Timing anyTiming = refined({anyDot, fitUnit(runs, anyDot)}, runs);
        if (cost(anyTiming, runs) + kClearlyBetter < cost(timing, runs))
            timing = anyTiming;
        // The timing known so far stays unless the fresh one is clearly better: a stretch of a
        // few seconds may fit two timings alike (word gaps alone are seven units or three).
        const Timing known = refined({m_dot, m_unit}, runs);
        const double knownCost = cost(known, runs);
        const double freshCost = cost(timing, runs);
        if (knownCost <= freshCost + kClearlyBetter)
            timing = known;
        // A jump to a speed far from the known one is taken only when the next stretch says so
        // too: a noisy stretch may fit a wrong one now and then. (The gaps' unit goes as it
        // comes: stretched spacing shows itself only in the first long gaps.)
        const auto far = [](double a, double b) { return std::abs(a / b - 1) > kFarApart; };
        if (far(timing.dot, m_dot)) {
            // (Unless the known timing no longer explains the runs at all.)
            const bool confirmed = (m_proposed && !far(timing.dot, m_proposed->dot)) ||
                                   freshCost < kObviouslyBetter * knownCost;
            if (!confirmed) {
                m_proposed = timing;
                return;
            }
        }
        m_proposed.reset();
    }
    m_dot = timing.dot;
    m_unit = timing.unit;
    m_fitted = true;
    // Until a gap between letters has been heard, the gaps' unit is not known (a gap after the
    // first letter may be a letter gap stretched by Farnsworth spacing, or a word gap).
    const bool letterGapHeard = std::any_of(runs.begin(), runs.end(), [&](const KeyRun& r) {
        return !r.down && r.length > kLetterGapAtLeast * timing.dot;
    });
    m_established = m_established || ending ||
                    (marks >= kFewestMarks && letterGapHeard && !ambiguous(runs, dot));
}

bool TimingModel::ambiguous(std::span<const KeyRun> runs, double dot)
{
    // Like marks a like gap apart fit dots a dot apart as well as dashes a letter gap apart at
    // three times the speed: "h" is "tttt". Until a run tells them apart, the speed is not known.
    const LogLengths lengths(runs);
    const auto costAt = [&](double d) {
        return lengths.cost(std::log(d), kLogMarkUnits, kLogSpaceUnits, false);
    };
    const double here = costAt(dot);
    return costAt(3 * dot) < here + kAsGood || costAt(dot / 3) < here + kAsGood;
}

double TimingModel::misfit(double dot, std::span<const KeyRun> runs, bool pausesFit)
{
    if (runs.empty())
        return 0;
    double total = 0;
    for (const KeyRun& run : runs)
        if (run.down || !pausesFit || run.length < kWordGapUnits * dot)
            total += miss(run.length, dot,
                          run.down ? std::span<const int>(kMarkUnits)
                                   : std::span<const int>(kSpaceUnits));
    return total / double(runs.size());
}

double TimingModel::cost(const Timing& timing, std::span<const KeyRun> runs)
{
    double total = 0;
    for (const KeyRun& run : runs)
        total += run.down ? miss(run.length, timing.dot, kMarkUnits)
                          : std::min(miss(run.length, timing.dot, kElementUnits),
                                     miss(run.length, timing.unit, kGapUnits));
    return total;
}

TimingModel::Timing TimingModel::refined(Timing timing, std::span<const KeyRun> runs)
{
    // A few rounds of: sort the runs by the timing, then take the timing from them.
    for (int round = 0; round < 3; ++round) {
        double dotSum = 0;
        int dots = 0;
        double unitSum = 0;
        int units = 0;
        const double letterGap = (timing.dot + 3 * timing.unit) / 2;
        for (const KeyRun& run : runs) {
            if (run.down) {
                if (run.length < 2 * timing.dot) {
                    dotSum += run.length;
                    ++dots;
                } else if (run.length < 6 * timing.dot) {
                    dotSum += run.length / 3;
                    ++dots;
                }
            } else if (run.length < letterGap) {
                dotSum += run.length;
                ++dots;
            } else if (run.length < 5 * timing.unit) {
                unitSum += run.length / 3;
                ++units;
            } else if (run.length < 10 * timing.unit) {
                unitSum += run.length / 7;
                ++units;
            }
        }
        if (dots > 0)
            timing.dot = std::clamp(dotSum / dots, kShortestDot, kLongestDot);
        if (units > 0)
            timing.unit = unitSum / units;
        timing.unit = std::max(timing.unit, timing.dot);
    }
    return timing;
}

} // namespace lexovo::morse
