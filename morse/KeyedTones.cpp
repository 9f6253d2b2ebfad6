#include "KeyedTones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lexovo::morse {

namespace {

struct EdgeFit {
    double misfit = 1e300;
    double amplitude = 0;
};

// The stated edge starting at `key`, on a sine of any phase and amplitude, against the samples
// from the key to a period past the edge (rising) or from a period before the key to the edge's
// end (falling).
EdgeFit fitEdge(std::span<const std::int16_t> pcm, std::int64_t key, bool rising, double omega,
                double riseSamples)
{
    const auto period = std::int64_t(std::ceil(2 * std::numbers::pi / omega));
    const auto edge = std::int64_t(std::ceil(riseSamples));
    const std::int64_t from = rising ? key : key - period;
    const std::int64_t to = rising ? key + edge + period : key + edge + 1;
    double uu = 0, uv = 0, vv = 0, xu = 0, xv = 0, xx = 0;
    for (std::int64_t n = std::max<std::int64_t>(from, 0); n < to; ++n) {
        const double into = std::clamp(double(n - key) / riseSamples, 0.0, 1.0);
        const double gain = rising ? 0.5 - 0.5 * std::cos(std::numbers::pi * into)
                                   : 0.5 + 0.5 * std::cos(std::numbers::pi * into);
        const double u = gain * std::sin(omega * double(n));
        const double v = gain * std::cos(omega * double(n));
        const double x = n < std::int64_t(pcm.size()) ? pcm[std::size_t(n)] : 0;
        uu += u * u, uv += u * v, vv += v * v, xu += x * u, xv += x * v, xx += x * x;
    }
    const double det = uu * vv - uv * uv;
    if (det <= 0)
        return {};
    const double c = (xu * vv - xv * uv) / det;
    const double d = (xv * uu - xu * uv) / det;
    const double misfit = xx - c * xu - d * xv; // what least squares leaves
    return {std::sqrt(std::max(misfit, 0.0) / double(to - from)), std::hypot(c, d) / 32767};
}

} // namespace

std::vector<std::pair<std::int64_t, std::int64_t>>
soundingStretches(std::span<const std::int16_t> pcm, int sampleRate)
{
    const std::int64_t silence = sampleRate / 500;
    std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
    std::int64_t zeros = silence;
    for (std::int64_t i = 0; i < std::int64_t(pcm.size()); ++i) {
        if (pcm[std::size_t(i)] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= silence)
            stretches.push_back({i, i});
        stretches.back().second = i;
        zeros = 0;
    }
    return stretches;
}

std::vector<KeyedTone> keyedTones(std::span<const std::int16_t> pcm, int sampleRate, double pitchHz,
                                  double riseMs)
{
    const double omega = 2 * std::numbers::pi * pitchHz / sampleRate;
    const double riseSamples = riseMs * sampleRate / 1000;
    // A slow edge's first and last samples round to silence: the key may lie a little further
    // out than the sound.
    const auto reach = std::int64_t(8 + riseSamples / 50);
    std::vector<KeyedTone> tones;
    for (const auto& [first, last] : soundingStretches(pcm, sampleRate)) {
        KeyedTone tone;
        EdgeFit best;
        for (std::int64_t down = first - reach; down < first; ++down) {
            const EdgeFit fit = fitEdge(pcm, down, true, omega, riseSamples);
            if (fit.misfit < best.misfit)
                best = fit, tone.down = down;
        }
        tone.worstFit = best.misfit;
        tone.amplitude = best.amplitude;
        best = {};
        const auto nominalUp = std::int64_t(std::llround(double(last) + 1 - riseSamples));
        for (std::int64_t up = nominalUp - reach; up <= nominalUp + reach; ++up) {
            const EdgeFit fit = fitEdge(pcm, up, false, omega, riseSamples);
            if (fit.misfit < best.misfit)
                best = fit, tone.up = up;
        }
        tone.worstFit = std::max(tone.worstFit, best.misfit);
        tones.push_back(tone);
    }
    return tones;
}

} // namespace lexovo::morse
