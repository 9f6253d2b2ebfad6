#pragma once

// What tests and benchmarks put between the keyer and a decoder, and the program never plays: a
// sender's uneven timing, and white noise at a stated signal-to-noise ratio.

#include "Keyer.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lexovo::morse {

// Every segment of the keying stretched or shortened by a random fraction, uniform in
// [-fraction, +fraction], the same for the same seed.
class JitteredKeying final : public KeyingSource {
public:
    JitteredKeying(std::unique_ptr<KeyingSource> keying, double fraction, unsigned seed);
    std::optional<KeySegment> next() override;

private:
    std::unique_ptr<KeyingSource> m_keying;
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_spread;
};

// The root-mean-square of white noise that, at this sample rate, puts the given signal-to-noise
// ratio in 2500 Hz against a tone of this peak level (key down): the tone's power over the noise's
// power in 2500 Hz, where white noise of variance s^2 has s^2 * 2500 / (rate / 2) of its power.
double noiseRmsFor(double toneLevelDbfs, double snrDb, int sampleRate);

// The source's samples with Gaussian white noise of the given root-mean-square added.
class WithNoise final : public SampleSource {
public:
    WithNoise(std::unique_ptr<SampleSource> source, double rms, unsigned seed);
    int sampleRate() const override { return m_source->sampleRate(); }
    std::size_t read(std::span<float> out) override;

private:
    std::unique_ptr<SampleSource> m_source;
    std::mt19937 m_random;
    std::normal_distribution<float> m_noise;
};

// Silence of a given length, for noise alone and for the quiet before and after a message.
class Silence final : public SampleSource {
public:
    Silence(int sampleRate, std::int64_t samples) : m_rate(sampleRate), m_left(samples) {}
    int sampleRate() const override { return m_rate; }
    std::size_t read(std::span<float> out) override;

private:
    int m_rate;
    std::int64_t m_left;
};

// One source after another (all at the first one's rate).
class Sequence final : public SampleSource {
public:
    explicit Sequence(std::vector<std::unique_ptr<SampleSource>> parts);
    int sampleRate() const override { return m_rate; }
    std::size_t read(std::span<float> out) override;

private:
    std::vector<std::unique_ptr<SampleSource>> m_parts;
    std::size_t m_current = 0;
    int m_rate = 0;
};

// Words of 2 to 6 random letters and digits, the same for the same seed: text no sender's habits
// or a dictionary make easier to read.
std::string randomText(int words, unsigned seed);

} // namespace lexovo::morse
