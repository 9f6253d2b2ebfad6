#include "Keyer.h"

#include "MorseTiming.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lexovo::morse {

namespace {

bool isElement(char c)
{
    return c == '.' || c == '-';
}

} // namespace

MorseKeying::MorseKeying(std::string line, MorseSpeed speed) : MorseKeying(speed)
{
    m_line = std::move(line);
    m_finished = true;
}

MorseKeying::MorseKeying(MorseSpeed speed)
    : m_dot(dotSecondsAt(speed.wpm)),
      m_spacingUnit(spacingUnitSecondsAt(speed.wpm, speed.farnsworthWpm))
{
}

void MorseKeying::append(std::string_view text)
{
    m_line.erase(0, m_at);
    m_at = 0;
    m_line += text;
}

void MorseKeying::finish()
{
    m_finished = true;
}

std::optional<KeySegment> MorseKeying::next()
{
    const auto waiting = [this] { return m_at == m_line.size() && !m_finished; };
    // Inside a letter, an element is followed by the one-dot gap before the next element.
    if (m_inLetter) {
        if (waiting())
            return std::nullopt;
        m_inLetter = false;
        if (m_at < m_line.size() && isElement(m_line[m_at]))
            return KeySegment{false, m_dot};
        m_afterLetter = true;
    }
    // Elsewhere the key is up until the next element: a letter gap after a letter (also at the
    // line's end), four spacing units for each word separator on the way.
    while (m_at < m_line.size() && !isElement(m_line[m_at]))
        m_separators += m_line[m_at++] == '|';
    if (waiting())
        return std::nullopt;
    const double silence = ((m_afterLetter ? 3 : 0) + 4 * m_separators) * m_spacingUnit;
    m_afterLetter = false;
    m_separators = 0;
    if (silence > 0)
        return KeySegment{false, silence};
    if (m_at < m_line.size()) {
        m_inLetter = true;
        return KeySegment{true, m_line[m_at++] == '-' ? 3 * m_dot : m_dot};
    }
    return std::nullopt;
}

std::int64_t keyedSamples(const std::string& line, MorseSpeed speed, int sampleRate)
{
    // Summed as Keyer sums it, so that the rounding is the same.
    MorseKeying keying(line, speed);
    double seconds = 0;
    while (const std::optional<KeySegment> segment = keying.next())
        seconds += segment->seconds;
    return std::llround(seconds * sampleRate);
}

Keyer::Keyer(std::unique_ptr<KeyingSource> keying, ToneShape tone)
    : m_keying(std::move(keying)), m_tone(tone)
{
    m_amplitude = std::pow(10.0, m_tone.levelDbfs / 20);
    m_phaseStep = 2 * std::numbers::pi * m_tone.pitchHz / m_tone.sampleRate;
    const double riseSamples = m_tone.riseMs / 1000 * m_tone.sampleRate;
    m_edgeStep = riseSamples > 1 ? 1 / riseSamples : 1;
}

bool Keyer::nextSegment()
{
    const std::optional<KeySegment> segment = m_keying->next();
    if (!segment)
        return false;
    m_down = segment->down;
    m_elapsedSeconds += segment->seconds;
    m_segmentEnd = std::llround(m_elapsedSeconds * m_tone.sampleRate);
    return true;
}

std::size_t Keyer::read(std::span<float> out)
{
    std::size_t written = 0;
    while (written < out.size()) {
        if (m_position >= m_segmentEnd) {
            if (!nextSegment())
                break;
            continue;
        }
        const auto count = std::size_t(
            std::min<std::int64_t>(m_segmentEnd - m_position, std::int64_t(out.size() - written)));
        float* to = out.data() + written;
        const double edgeStep = m_down ? m_edgeStep : -m_edgeStep;
        for (std::size_t i = 0; i < count; ++i) {
            const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * m_edge);
            to[i] = m_edge > 0 ? float(m_amplitude * gain * std::sin(m_phase)) : 0.0f;
            m_edge = std::clamp(m_edge + edgeStep, 0.0, 1.0);
            m_phase += m_phaseStep;
            if (m_phase >= 2 * std::numbers::pi)
                m_phase -= 2 * std::numbers::pi;
        }
        written += count;
        m_position += std::int64_t(count);
    }
    return written;
}

} // namespace lexovo::morse
