#include "Recorders.h"

namespace lexovo::test {

void RecordingVoice::setRate(int rate)
{
    if (failWith)
        throw Failure(*failWith);
    calls.push_back({Call::setRate, rate, {}, 0});
}

int RecordingVoice::speak(const QString& text, unsigned flags)
{
    if (failWith)
        throw Failure(*failWith);
    calls.push_back({Call::speak, 0, text, flags});
    return ++m_streams;
}

void RecordingVoice::emitWord(int characterPosition, int length, int streamNumber)
{
    Q_EMIT Word(streamNumber, characterPosition, length);
}

void RecordingClipboard::setText(const QString& text)
{
    if (failWith)
        throw Failure(*failWith);
    texts.append(text);
}

void RecordingLauncher::launch(const QString& fileName, const QString& parameters)
{
    launches.push_back({fileName, parameters});
}

bool NullSound::playAndWait(SampleSource& source, Unplayable)
{
    Play play{std::vector<std::int16_t>(std::size_t(source.totalSamples())), source.sampleRate()};
    std::span<std::int16_t> rest(play.samples);
    while (!rest.empty()) {
        const std::size_t n = source.read(rest);
        if (n == 0)
            break;
        rest = rest.subspan(n);
    }
    plays.push_back(std::move(play));
    if (onPlay)
        onPlay();
    return true;
}

void RecordingSoundInput::start(int rate, Samples samples, Failed failed)
{
    if (failWith)
        throw Failure(*failWith);
    sampleRate = rate;
    ++starts;
    recording = true;
    m_samples = std::move(samples);
    m_failed = std::move(failed);
}

void RecordingSoundInput::stop()
{
    recording = false;
}

void RecordingSoundInput::deliver(std::span<const float> samples)
{
    if (recording && m_samples)
        m_samples(samples);
}

void RecordingSoundInput::fail(const QString& message)
{
    if (!recording)
        return;
    recording = false;
    if (m_failed)
        m_failed(message);
}

} // namespace lexovo::test
