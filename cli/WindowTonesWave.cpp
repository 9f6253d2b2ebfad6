#include "WindowTonesWave.h"

#include "Resampling.h"

#include <algorithm>

namespace lexovo::cli {

namespace {

constexpr std::size_t kSamplesPerWrite = 16 * 1024;

using Sound = std::optional<std::vector<std::int16_t>>;

// A character's slot in half slots of the grid (a dot or dash and a space take two, "|" one),
// and the tone at its start.
struct Slot {
    int units = 0;
    const Sound* tone = nullptr;
};

Slot slotOf(char16_t c, const Sound& dot, const Sound& line)
{
    switch (c) {
    case u'.':
        return dot ? Slot{2, &dot} : Slot{};
    case u'-':
        return line ? Slot{2, &line} : Slot{};
    case u' ':
        return {2};
    case u'|':
        return {1};
    default:
        return {};
    }
}

// The sample nearest the start of a half slot, counted from the start of the sound.
std::int64_t unitStart(std::int64_t units, int sampleRate)
{
    return (units * morse::kWindowHalfSlotMs * sampleRate + 500) / 1000;
}

Sound atRate(const Sound& tone, int sampleRate)
{
    if (!tone)
        return std::nullopt;
    return resampled(*tone, kMorseSampleRate, sampleRate);
}

} // namespace

WindowTonesWriter::WindowTonesWriter(WaveFile& file, const MorseSounds& sounds, int sampleRate)
    : m_file(file), m_rate(sampleRate), m_dot(atRate(sounds.dot, sampleRate)),
      m_line(atRate(sounds.line, sampleRate)), m_samples(kSamplesPerWrite)
{
}

std::int64_t WindowTonesWriter::lineSamples(const QString& line, const MorseSounds& sounds,
                                            int sampleRate)
{
    std::int64_t units = 0;
    for (const QChar c : line)
        units += slotOf(c.unicode(), sounds.dot, sounds.line).units;
    return unitStart(units, sampleRate);
}

void WindowTonesWriter::piece(std::u16string_view text)
{
    for (const char16_t c : text) {
        const Slot slot = slotOf(c, m_dot, m_line);
        if (slot.units > 0)
            writeSlot(slot.tone ? &**slot.tone : nullptr, slot.units);
    }
}

void WindowTonesWriter::endLine()
{
    m_tone = nullptr; // a tone still sounding ends with its line
}

void WindowTonesWriter::writeSlot(const std::vector<std::int16_t>* tone, int units)
{
    if (tone) {
        m_tone = tone; // replaces one still sounding
        m_toneAt = 0;
    }
    std::int64_t left = unitStart(m_units + units, m_rate) - unitStart(m_units, m_rate);
    m_units += units;
    while (left > 0) {
        const std::size_t count = std::min<std::size_t>(std::size_t(left), m_samples.size());
        std::size_t fromTone = 0;
        if (m_tone) {
            fromTone = std::min(count, m_tone->size() - m_toneAt);
            std::copy_n(m_tone->begin() + std::ptrdiff_t(m_toneAt), fromTone, m_samples.begin());
            m_toneAt += fromTone;
            if (m_toneAt == m_tone->size())
                m_tone = nullptr;
        }
        std::fill(m_samples.begin() + std::ptrdiff_t(fromTone),
                  m_samples.begin() + std::ptrdiff_t(count), std::int16_t(0));
        m_file.write(std::span(m_samples.data(), count));
        left -= std::int64_t(count);
    }
}

} // namespace lexovo::cli
