#include "Resampling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lexovo::cli {

namespace {

// The kept band ends a little below the lower Nyquist frequency, and the kernel reaches this many
// of its zero crossings to each side: with a Blackman window, what lies beyond the band is
// brought down by some 70 dB.
constexpr double kKeptFraction = 0.9;
constexpr double kZeroCrossings = 24;

} // namespace

std::vector<std::int16_t> resampled(std::span<const std::int16_t> in, int fromRate, int toRate)
{
    if (fromRate == toRate)
        return {in.begin(), in.end()};
    using std::numbers::pi;
    // In input samples: the kept band's edge (cycles per sample) and the kernel's half-width.
    const double cutoff = 0.5 * kKeptFraction * std::min(1.0, double(toRate) / fromRate);
    const double halfWidth = kZeroCrossings / (2 * cutoff);
    // The kernel, tabulated finely enough that interpolating between entries costs nothing
    // audible.
    constexpr int kSteps = 512; // entries per input sample
    std::vector<double> table(std::size_t(std::ceil(halfWidth * kSteps)) + 2);
    for (std::size_t k = 0; k < table.size(); ++k) {
        const double x = double(k) / kSteps;
        if (x >= halfWidth)
            break;
        const double sinc = x == 0 ? 1.0 : std::sin(2 * pi * cutoff * x) / (2 * pi * cutoff * x);
        const double blackman =
            0.42 + 0.5 * std::cos(pi * x / halfWidth) + 0.08 * std::cos(2 * pi * x / halfWidth);
        table[k] = 2 * cutoff * sinc * blackman;
    }
    const auto kernel = [&](double x) {
        const double at = std::abs(x) * kSteps;
        const auto k = std::size_t(at);
        if (k + 1 >= table.size())
            return 0.0;
        return table[k] + (at - double(k)) * (table[k + 1] - table[k]);
    };
    const auto size = std::int64_t(in.size());
    const std::int64_t count = (size * toRate + fromRate - 1) / fromRate;
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    for (std::int64_t n = 0; n < count; ++n) {
        const double x = double(n) * fromRate / toRate;
        const auto first = std::max<std::int64_t>(0, std::int64_t(std::ceil(x - halfWidth)));
        const auto last = std::min<std::int64_t>(size - 1, std::int64_t(std::floor(x + halfWidth)));
        double sum = 0;
        for (std::int64_t i = first; i <= last; ++i)
            sum += in[std::size_t(i)] * kernel(x - double(i));
        out[std::size_t(n)] = std::int16_t(std::clamp(std::lround(sum), -32768l, 32767l));
    }
    return out;
}

} // namespace lexovo::cli
