#include "TestSignal.h"

#include <algorithm>
#include <cmath>

namespace lexovo::morse {

JitteredKeying::JitteredKeying(std::unique_ptr<KeyingSource> keying, double fraction, unsigned seed)
    : m_keying(std::move(keying)), m_random(seed), m_spread(-fraction, fraction)
{
}

std::optional<KeySegment> JitteredKeying::next()
{
    std::optional<KeySegment> segment = m_keying->next();
    if (segment)
        segment->seconds *= 1 + m_spread(m_random);
    return segment;
}

double noiseRmsFor(double toneLevelDbfs, double snrDb, int sampleRate)
{
    const double amplitude = std::pow(10.0, toneLevelDbfs / 20);
    const double tonePower = amplitude * amplitude / 2;
    const double noiseIn2500 = tonePower / std::pow(10.0, snrDb / 10);
    return std::sqrt(noiseIn2500 * (sampleRate / 2.0) / 2500);
}

WithNoise::WithNoise(std::unique_ptr<SampleSource> source, double rms, unsigned seed)
    : m_source(std::move(source)), m_random(seed), m_noise(0.0f, float(rms))
{
}

std::size_t WithNoise::read(std::span<float> out)
{
    const std::size_t n = m_source->read(out);
    for (std::size_t i = 0; i < n; ++i)
        out[i] += m_noise(m_random);
    return n;
}

std::size_t Silence::read(std::span<float> out)
{
    const auto n = std::size_t(std::min<std::int64_t>(m_left, std::int64_t(out.size())));
    std::fill_n(out.begin(), n, 0.0f);
    m_left -= std::int64_t(n);
    return n;
}

Sequence::Sequence(std::vector<std::unique_ptr<SampleSource>> parts) : m_parts(std::move(parts))
{
    m_rate = m_parts.empty() ? 0 : m_parts.front()->sampleRate();
}

std::size_t Sequence::read(std::span<float> out)
{
    std::size_t written = 0;
    while (written < out.size() && m_current < m_parts.size()) {
        const std::size_t n = m_parts[m_current]->read(out.subspan(written));
        if (n == 0)
            ++m_current;
        written += n;
    }
    return written;
}

std::string randomText(int words, unsigned seed)
{
    std::mt19937 random(seed);
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            text += ' ';
        const int length = 2 + int(random() % 5);
        for (int i = 0; i < length; ++i)
            text += letters[random() % 36];
    }
    return text;
}

} // namespace lexovo::morse
