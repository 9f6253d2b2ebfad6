#include "ListenerHearing.h"

#include "Failure.h"
#include "MorseListener.h"
#include "SoundFile.h"

#include <QFile>

#include <vector>

namespace lexovo {

namespace {

constexpr std::size_t kFileBlock = 8192;
// How long the listener keeps a sound before deciding on it, live: the first letter then comes
// within about two seconds of its sound.
constexpr double kLiveLookAheadSeconds = 1.5;

HeardSound heardSound(const morse::Heard& heard)
{
    return {.pitchHz = heard.pitchHz,
            .dashPitchHz = heard.dashPitchHz,
            .windowTones = heard.windowTones,
            .wpm = heard.wpm,
            .overallWpm = heard.overallWpm};
}

class Live : public LiveListener {
public:
    explicit Live(int sampleRate)
        : m_listener(sampleRate, {.lookAheadSeconds = kLiveLookAheadSeconds})
    {
    }
    void feed(std::span<const float> samples) override { m_listener.feed(samples); }
    void finish() override { m_listener.finish(); }
    QString takeMorse() override { return QString::fromLatin1(m_listener.takeMorse()); }
    HeardSound heard() const override { return heardSound(m_listener.heard()); }

private:
    morse::MorseListener m_listener;
};

} // namespace

std::unique_ptr<LiveListener> ListenerHearing::listen(int sampleRate)
{
    return std::make_unique<Live>(sampleRate);
}

std::optional<HeardFile> ListenerHearing::readFile(const QString& path,
                                                   const FileProgress& progress)
{
    std::unique_ptr<morse::SoundFile> file;
    try {
        file = std::make_unique<morse::SoundFile>(QFile::encodeName(path).toStdString());
    } catch (const morse::SoundFileError& error) {
        throw Failure(QString::fromUtf8(error.what()));
    }
    const double totalSeconds = file->frames() ? double(*file->frames()) / file->sampleRate() : 0.0;
    // A file is read on a thread of its own, so the listener may decide on another.
    morse::MorseListener listener(file->sampleRate(), {.decideInBackground = true});
    std::string morse;
    std::vector<float> block(kFileBlock);
    while (const std::size_t n = file->read(block)) {
        listener.feed(std::span(block.data(), n));
        morse += listener.takeMorse();
        if (progress && !progress(listener.seconds(), totalSeconds))
            return std::nullopt;
    }
    listener.finish();
    morse += listener.takeMorse();
    return HeardFile{QString::fromLatin1(morse), heardSound(listener.heard())};
}

} // namespace lexovo
