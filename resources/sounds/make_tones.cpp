// Writes the program's two tones, "Dot" and "Line", as canonical WAVE files (44-byte header,
// 16-bit mono PCM at 44100 Hz). Run by the build; the images it writes are embedded as resources.
//
// Each tone is a triangle wave (straight ramps of equal length) at about 70 percent of full scale,
// beginning at 0 and rising, with a short fade at its end so the tone stops without a click:
// the dot's fades away exponentially over its last 50 samples, the dash's linearly to 0 over its
// last 240.
//
// Usage: make_tones OUTPUT_DIR   (writes OUTPUT_DIR/Dot.wav and OUTPUT_DIR/Line.wav)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "WaveFormat.h"
#include "WindowGrid.h"

namespace {

using lexovo::morse::kWindowSampleRate;
constexpr double kPeak = 23040.0;

enum class Fade { exponential, linear };

struct ToneShape {
    const char* fileName;
    int samples;
    double period; // in samples
    int fadeSamples;
    Fade fade;
};

// The ramps are set a fraction of a sample late (their zero crossing falls 1/256 of the peak
// after sample 0), which puts each crest between two samples; the very first sample is 0 so the
// tone starts from silence.
double triangle(double t, double period)
{
    const double slope = 4.0 * kPeak / period;
    const double phase = (t - 256.0 / slope) / period;
    const double frac = phase - std::floor(phase);
    if (frac < 0.25)
        return 4.0 * kPeak * frac;
    if (frac < 0.75)
        return 2.0 * kPeak - 4.0 * kPeak * frac;
    return 4.0 * kPeak * frac - 4.0 * kPeak;
}

double fadeGain(const ToneShape& shape, int n)
{
    const int into = n - (shape.samples - shape.fadeSamples); // 0 on the fade's first sample
    if (into < 0)
        return 1.0;
    if (shape.fade == Fade::linear)
        return double(shape.fadeSamples - 1 - into) / shape.fadeSamples; // 0 on the last sample
    // Falls to 1 percent: near silence, without the corner a linear fade has at its start.
    return std::exp(-4.6 * double(into + 1) / shape.fadeSamples);
}

std::vector<std::int16_t> render(const ToneShape& shape)
{
    std::vector<std::int16_t> pcm(shape.samples);
    for (int n = 1; n < shape.samples; ++n)
        pcm[n] = std::int16_t(std::lround(triangle(n, shape.period) * fadeGain(shape, n)));
    return pcm;
}

std::string waveImage(const std::vector<std::int16_t>& pcm)
{
    const auto header = waveHeader(kWindowSampleRate, std::int64_t(pcm.size()));
    std::string out(header.begin(), header.end());
    for (const std::int16_t sample : pcm) {
        out.push_back(char(std::uint16_t(sample) & 0xFF));
        out.push_back(char(std::uint16_t(sample) >> 8));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const ToneShape shapes[] = {
        {"Dot.wav", lexovo::morse::kWindowDotSamples, lexovo::morse::kWindowDotPeriodSamples, 50,
         Fade::exponential},
        {"Line.wav", lexovo::morse::kWindowDashSamples, lexovo::morse::kWindowDashPeriodSamples,
         240, Fade::linear},
    };
    for (const ToneShape& shape : shapes) {
        const std::string path = std::string(argv[1]) + "/" + shape.fileName;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << waveImage(render(shape));
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
