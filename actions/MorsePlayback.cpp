#include "MorsePlayback.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QResource>

#include "SoundOutput.h"

namespace lexovo {

namespace {

std::uint32_t readLe(const QByteArray& bytes, qsizetype at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

// The samples of a WAVE image in the one format the line is rendered in (PCM, mono, 16-bit,
// 44100 Hz); nothing for an image that is damaged or in another format, which counts as a sound
// that cannot be loaded.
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

} // namespace

QByteArray findResource(const QString& name, const QString& type)
{
    const auto matching = [](const QFileInfoList& entries, const QString& wanted) {
        return std::find_if(entries.begin(), entries.end(), [&](const QFileInfo& entry) {
            return entry.fileName().compare(wanted, Qt::CaseInsensitive) == 0;
        });
    };
    const QFileInfoList types = QDir(QStringLiteral(":/")).entryInfoList(QDir::Dirs);
    const auto typeDir = matching(types, type);
    if (typeDir == types.end())
        return {};
    const QFileInfoList names = QDir(typeDir->filePath()).entryInfoList(QDir::Files);
    const auto entry = matching(names, name);
    if (entry == names.end())
        return {};
    const QResource resource(entry->filePath());
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
}

QByteArray findWaveSound(const QString& name)
{
    return findResource(name, QStringLiteral("WAVE"));
}

MorseRendering renderMorseLine(const QString& line, const SoundLookup& lookup)
{
    // Each sound is looked up once per line, when the line first needs it.
    struct CachedSound {
        bool lookedUp = false;
        std::optional<std::vector<std::int16_t>> pcm;
    };
    CachedSound dot;
    CachedSound dash;
    const auto sound = [&](CachedSound & cached, const QString& name) -> const auto&
    {
        if (!cached.lookedUp) {
            cached.pcm = decodeWave(lookup(name));
            cached.lookedUp = true;
        }
        return cached.pcm;
    };

    MorseRendering rendering;
    std::vector<std::int16_t>& out = rendering.samples;
    qsizetype position = 0;
    const auto placeTone = [&](const QString& name, const std::vector<std::int16_t>& pcm) {
        // A new sound replaces one still playing: whatever is left of the earlier one goes.
        out.resize(position, 0);
        out.insert(out.end(), pcm.begin(), pcm.end());
        rendering.tones.push_back({position, name});
    };

    for (const QChar c : line) {
        switch (c.unicode()) {
        case u'.':
        case u'-': {
            const QString name = c == u'.' ? QStringLiteral("Dot") : QStringLiteral("Line");
            const auto& pcm = sound(c == u'.' ? dot : dash, name);
            if (!pcm)
                break;
            placeTone(name, *pcm);
            position += kElementSlotSamples;
            break;
        }
        case u' ':
            position += kElementSlotSamples;
            break;
        case u'|':
            position += kWordBarSamples;
            break;
        default:
            break;
        }
    }
    out.resize(position, 0);
    return rendering;
}

MorsePlayer::MorsePlayer(SoundOutput& output, SoundLookup lookup)
    : m_output(output), m_lookup(std::move(lookup))
{
}

void MorsePlayer::play(const QString& line)
{
    if (line.isEmpty())
        return;
    const MorseRendering rendering = renderMorseLine(line, m_lookup);
    if (rendering.samples.empty())
        return;
    m_output.playAndWait(rendering.samples, kMorseSampleRate);
}

} // namespace lexovo
