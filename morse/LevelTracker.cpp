#include "LevelTracker.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace lexovo::morse {

namespace {

// The key goes down this far from the space level to the mark level, and up again below the
// other: between them, noise on a level does not flip it.
constexpr double kDownAt = 0.6;
constexpr double kUpAt = 0.4;
// The starting points of the two means, as percentiles of the amplitudes.
constexpr std::size_t kMarkPercentile = 95;
constexpr std::size_t kSpacePercentile = 10;
constexpr int kRounds = 3;
// Two levels closer than this share are one.
constexpr double kNoSpaceShare = 0.5;

} // namespace

std::pair<double, double> LevelTracker::twoLevels(std::span<const float> amplitudes)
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
    double high = at(kMarkPercentile);
    double low = at(kSpacePercentile);
    for (int round = 0; round < kRounds; ++round) {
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

double LevelTracker::toneAmplitude(double markLevel, double noisePower)
{
    // However loud the noise seems, the tone is taken to hold at least half the mark level.
    const double mark2 = markLevel * markLevel;
    return std::sqrt(std::max(mark2 - noisePower, 0.25 * mark2));
}

void LevelTracker::process(std::span<const float> amplitudes, std::vector<KeyRun>& runs)
{
    std::tie(m_mark, m_space) = twoLevels(amplitudes);
    // A stretch that is all tone (a recording of one short letter and nothing else) has no
    // space level in it: quiet is.
    if (m_ending && m_space > kNoSpaceShare * m_mark)
        m_space = 0;
    const std::size_t firstRun = runs.size();
    const double up = m_space + kDownAt * (m_mark - m_space);
    const double down = m_space + kUpAt * (m_mark - m_space);
    bool keyDown = false;
    std::size_t since = 0;
    const auto end = [&](std::size_t i) {
        const KeyRun run{keyDown, m_first + double(since) * m_step, double(i - since) * m_step};
        if (runs.size() == firstRun && !keyDown)
            return;
        if (runs.size() >= firstRun + 2 && runs.back().length < m_shortest) {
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
    if (m_ending && amplitudes.size() > since)
        end(amplitudes.size());
    if (runs.size() > firstRun && runs.back().length < m_shortest)
        runs.pop_back();
}

} // namespace lexovo::morse
