#include "ToneFinder.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

namespace lexovo::morse {

namespace {

// Spans of the two averages, in seconds.
constexpr double kFastSpan = 0.4;
constexpr double kSlowSpan = 2.0;
// How far above its neighbourhood a tone must stand in each average. White noise alone, over the
// whole band and hours, stays below 2.5 (fast) and 1.6 (slow).
constexpr double kFastProminence = 10;
constexpr double kSlowProminence = 4;
// The neighbourhood a tone is measured against, leaving out the tone's own few bins.
constexpr double kNeighbourhoodHz = 250;
constexpr int kOwnBins = 3;
constexpr int kFewestFrames = 6;
// With fewer frames than that, how much further above its neighbourhood a tone must stand: a
// frame of white noise has peaks about ten times its median, a few frames far less.
constexpr double kFewFramesFactor = 30;

// FFTW's planner is not reentrant; listeners may be made on several threads.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

int frameSize(double rate)
{
    int size = 256;
    while (size * 2 <= rate * 0.15)
        size *= 2;
    return size;
}

} // namespace

struct ToneFinder::Fft {
    explicit Fft(int size)
    {
        std::lock_guard lock(plannerMutex());
        in = fftwf_alloc_real(std::size_t(size));
        out = fftwf_alloc_complex(std::size_t(size / 2 + 1));
        plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    }
    ~Fft()
    {
        std::lock_guard lock(plannerMutex());
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
};

ToneFinder::ToneFinder(double sampleRate)
    : m_rate(sampleRate), m_size(frameSize(sampleRate)), m_fft(std::make_unique<Fft>(m_size))
{
    m_window.resize(std::size_t(m_size));
    for (int i = 0; i < m_size; ++i) {
        m_window[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / m_size));
        m_windowPower += double(m_window[std::size_t(i)]) * m_window[std::size_t(i)];
    }
    m_frame.assign(std::size_t(m_size), 0.0f);
    const std::size_t bins = std::size_t(m_size / 2 + 1);
    m_fast.assign(bins, 0.0f);
    m_slow.assign(bins, 0.0f);
    m_fastWeight = std::min(1.0, hop() / (m_rate * kFastSpan));
    m_slowWeight = std::min(1.0, hop() / (m_rate * kSlowSpan));
    const double binHz = m_rate / m_size;
    m_lowBin = std::max(2, int(std::ceil(kLowestPitchHz / binHz)));
    m_highBin =
        std::min(int(bins) - 3, int(std::floor(std::min(kHighestPitchHz, m_rate * 0.45) / binHz)));
}

ToneFinder::~ToneFinder() = default;

void ToneFinder::analyse(std::span<const float> hopSamples, bool look)
{
    const std::size_t step = std::min<std::size_t>(hopSamples.size(), m_frame.size());
    std::move(m_frame.begin() + std::ptrdiff_t(step), m_frame.end(), m_frame.begin());
    std::copy_n(hopSamples.end() - std::ptrdiff_t(step), step,
                m_frame.end() - std::ptrdiff_t(step));
    ++m_hopsUnseen;
    if (!look)
        return;
    for (int i = 0; i < m_size; ++i)
        m_fft->in[i] = m_frame[std::size_t(i)] * m_window[std::size_t(i)];
    fftwf_execute(m_fft->plan);
    // Until a span has passed, each average is the plain mean of the frames so far; a frame
    // after hops not looked at stands for them too.
    ++m_frames;
    const auto fast = float(std::min(1.0, std::max(m_fastWeight * m_hopsUnseen, 1.0 / m_frames)));
    const auto slow = float(std::min(1.0, std::max(m_slowWeight * m_hopsUnseen, 1.0 / m_frames)));
    m_hopsUnseen = 0;
    for (std::size_t k = 0; k < m_fast.size(); ++k) {
        const float power =
            m_fft->out[k][0] * m_fft->out[k][0] + m_fft->out[k][1] * m_fft->out[k][1];
        m_fast[k] += fast * (power - m_fast[k]);
        m_slow[k] += slow * (power - m_slow[k]);
    }
}

double ToneFinder::floorAround(const std::vector<float>& power, int bin) const
{
    const int reach = std::max(kOwnBins + 4, int(kNeighbourhoodHz / (m_rate / m_size)));
    std::array<float, 256> around{};
    std::size_t count = 0;
    const int last = int(power.size()) - 1;
    for (int k = std::max(1, bin - reach);
         k <= std::min(last, bin + reach) && count < around.size(); ++k)
        if (std::abs(k - bin) > kOwnBins)
            around[count++] = power[std::size_t(k)];
    if (count == 0)
        return 0;
    std::nth_element(around.begin(), around.begin() + std::ptrdiff_t(count / 2),
                     around.begin() + std::ptrdiff_t(count));
    return around[count / 2];
}

double ToneFinder::prominenceOf(const std::vector<float>& power, int bin) const
{
    const double floor = floorAround(power, bin);
    const double peak = power[std::size_t(bin)];
    // Digital silence around a tone: as prominent as can be; silence everywhere: nothing.
    if (floor <= 0)
        return peak > 0 ? 1e12 : 0;
    return peak / floor;
}

TonePeak ToneFinder::peakIn(const std::vector<float>& power, int from, int to,
                            double threshold) const
{
    // The few strongest local maxima are measured against their neighbourhoods.
    constexpr int kCandidates = 4;
    std::array<int, kCandidates> best{};
    int found = 0;
    for (int k = std::max(from, m_lowBin); k <= std::min(to, m_highBin); ++k) {
        const float p = power[std::size_t(k)];
        if (!(p > 0) || p < power[std::size_t(k - 1)] || p < power[std::size_t(k + 1)])
            continue;
        int at = std::min(found, kCandidates - 1);
        if (found == kCandidates && p <= power[std::size_t(best[std::size_t(at)])])
            continue;
        while (at > 0 && power[std::size_t(best[std::size_t(at - 1)])] < p) {
            best[std::size_t(at)] = best[std::size_t(at - 1)];
            --at;
        }
        best[std::size_t(at)] = k;
        found = std::min(found + 1, kCandidates);
    }
    TonePeak result;
    double bestMargin = 1;
    for (int i = 0; i < found; ++i) {
        const int k = best[std::size_t(i)];
        const double margin = prominenceOf(power, k) / threshold;
        if (margin < bestMargin)
            continue;
        bestMargin = margin;
        const double a = std::log(std::max(power[std::size_t(k - 1)], 1e-30f));
        const double b = std::log(power[std::size_t(k)]);
        const double c = std::log(std::max(power[std::size_t(k + 1)], 1e-30f));
        const double curve = a - 2 * b + c;
        const double offset = curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
        result = {(k + offset) * m_rate / m_size, margin};
    }
    return result;
}

TonePeak ToneFinder::bestOfBoth(double excludeHz, double apartHz) const
{
    // A few frames at least: a single frame of noise has peaks ten times its median.
    if (m_frames < kFewestFrames)
        return {};
    const double binHz = m_rate / m_size;
    const auto search = [&](const std::vector<float>& power, double threshold) {
        if (excludeHz <= 0)
            return peakIn(power, m_lowBin, m_highBin, threshold);
        const int below = int(std::floor((excludeHz - apartHz) / binHz));
        const int above = int(std::ceil((excludeHz + apartHz) / binHz));
        const TonePeak low = peakIn(power, m_lowBin, below, threshold);
        const TonePeak high = peakIn(power, above, m_highBin, threshold);
        return low.prominence >= high.prominence ? low : high;
    };
    const TonePeak slow = search(m_slow, kSlowProminence);
    const TonePeak fast = search(m_fast, kFastProminence);
    // The long average places a steady tone more exactly; the short one finds a new tone first.
    if (slow &&
        (!fast || std::abs(fast.hz - slow.hz) < 2 * binHz || slow.prominence >= fast.prominence))
        return {slow.hz, std::max(slow.prominence, fast.prominence)};
    return fast;
}

TonePeak ToneFinder::strongest() const
{
    return bestOfBoth(0, 0);
}

TonePeak ToneFinder::strongestAtEnd() const
{
    if (m_frames >= kFewestFrames)
        return strongest();
    if (m_frames == 0)
        return {};
    return peakIn(m_fast, m_lowBin, m_highBin, kFewFramesFactor * kFastProminence);
}

TonePeak ToneFinder::strongestApartFrom(double other, double apartHz) const
{
    return bestOfBoth(other, apartHz);
}

double ToneFinder::prominenceAt(double hz) const
{
    if (m_frames < kFewestFrames)
        return 0;
    const int k = std::clamp(int(std::lround(hz / (m_rate / m_size))), 1, int(m_slow.size()) - 2);
    return std::max(prominenceOf(m_slow, k) / kSlowProminence,
                    prominenceOf(m_fast, k) / kFastProminence);
}

TonePeak ToneFinder::near(double hz, double withinHz) const
{
    if (m_frames < kFewestFrames)
        return {};
    const double binHz = m_rate / m_size;
    return peakIn(m_slow, int(std::floor((hz - withinHz) / binHz)),
                  int(std::ceil((hz + withinHz) / binHz)), kSlowProminence);
}

} // namespace lexovo::morse

namespace lexovo::morse {

double ToneFinder::noiseAt(double hz) const
{
    const int bin = std::clamp(int(std::lround(hz / (m_rate / m_size))), 1, int(m_slow.size()) - 2);
    return floorAround(m_slow, bin) / m_windowPower;
}

} // namespace lexovo::morse
