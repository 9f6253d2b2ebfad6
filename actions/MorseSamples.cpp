#include "MorseSamples.h"

#include <algorithm>
#include <cstring>

namespace lexovo {

namespace {

std::uint32_t readLe(const QByteArray& bytes, qsizetype at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

// What one character of the line takes on the grid: its length, and the tone at its start.
struct Slot {
    std::int64_t length = 0;
    const std::vector<std::int16_t>* tone = nullptr;
    const char16_t* name = nullptr;
};

Slot slotOf(QChar c, const MorseSounds& sounds)
{
    switch (c.unicode()) {
    case u'.':
        return sounds.dot ? Slot{kElementSlotSamples, &*sounds.dot, u"Dot"} : Slot{};
    case u'-':
        return sounds.line ? Slot{kElementSlotSamples, &*sounds.line, u"Line"} : Slot{};
    case u' ':
        return {kElementSlotSamples};
    case u'|':
        return {kWordBarSamples};
    default:
        return {};
    }
}

} // namespace

std::optional<std::vector<std::int16_t>> decodeWave(const QByteArray& image)
{
    if (image.size() < 12 || !image.startsWith("RIFF") || image.mid(8, 4) != "WAVE")
        return std::nullopt;
    bool formatOk = false;
    qsizetype at = 12;
    while (at + 8 <= image.size()) {
        const QByteArray id = image.mid(at, 4);
        const qsizetype size = readLe(image, at + 4, 4);
        const qsizetype body = at + 8;
        if (size > image.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            if (size < 16)
                return std::nullopt;
            formatOk = readLe(image, body, 2) == 1 && readLe(image, body + 2, 2) == 1 &&
                       readLe(image, body + 4, 4) == std::uint32_t(kMorseSampleRate) &&
                       readLe(image, body + 14, 2) == 16;
        } else if (id == "data") {
            if (!formatOk)
                return std::nullopt;
            std::vector<std::int16_t> samples(size / 2);
            std::memcpy(samples.data(), image.constData() + body, samples.size() * 2);
            return samples;
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    return std::nullopt;
}

MorseSounds MorseSounds::fromWaveImages(const QByteArray& dotImage, const QByteArray& lineImage)
{
    return {decodeWave(dotImage), decodeWave(lineImage)};
}

MorseSounds MorseSounds::lookUp(const SoundLookup& lookup)
{
    return fromWaveImages(lookup(QStringLiteral("Dot")), lookup(QStringLiteral("Line")));
}

MorseTimeLine morseTimeLine(const QString& line, const MorseSounds& sounds)
{
    MorseTimeLine timeLine;
    for (const QChar c : line) {
        const Slot slot = slotOf(c, sounds);
        if (slot.tone)
            timeLine.tones.push_back({timeLine.totalSamples, QString::fromUtf16(slot.name)});
        timeLine.totalSamples += slot.length;
    }
    return timeLine;
}

std::int64_t morseLineSamples(const QString& line, const MorseSounds& sounds)
{
    std::int64_t total = 0;
    for (const QChar c : line)
        total += slotOf(c, sounds).length;
    return total;
}

MorseSampleSource::MorseSampleSource(QString line, MorseSounds sounds)
    : m_line(std::move(line)), m_sounds(std::move(sounds))
{
    m_total = morseLineSamples(m_line, m_sounds);
    findNextTone();
}

void MorseSampleSource::findNextTone()
{
    while (m_scanned < m_line.size()) {
        const Slot slot = slotOf(m_line.at(m_scanned++), m_sounds);
        const std::int64_t start = m_slotEnd;
        m_slotEnd += slot.length;
        if (slot.tone) {
            m_next = slot.tone;
            m_nextOnset = start;
            return;
        }
    }
    m_next = nullptr;
    m_nextOnset = m_total;
}

std::size_t MorseSampleSource::read(std::span<std::int16_t> out)
{
    const std::int64_t end =
        m_position + std::min<std::int64_t>(std::int64_t(out.size()), m_total - m_position);
    std::int16_t* to = out.data();
    while (m_position < end) {
        // A tone that starts here replaces the one sounding.
        while (m_next && m_nextOnset <= m_position) {
            m_current = m_next;
            m_currentOnset = m_nextOnset;
            findNextTone();
        }
        const std::int64_t pieceEnd = m_next ? std::min(end, m_nextOnset) : end;
        std::int64_t fromTone = 0;
        if (m_current) {
            const std::int64_t toneEnd = m_currentOnset + std::int64_t(m_current->size());
            fromTone = std::max<std::int64_t>(0, std::min(pieceEnd, toneEnd) - m_position);
            if (fromTone > 0)
                std::copy_n(m_current->begin() + (m_position - m_currentOnset), fromTone, to);
        }
        std::fill_n(to + fromTone, pieceEnd - m_position - fromTone, std::int16_t(0));
        to += pieceEnd - m_position;
        m_position = pieceEnd;
    }
    return std::size_t(to - out.data());
}

} // namespace lexovo
