#include "Recorders.h"

namespace lexovo::test {

void RecordingVoice::setRate(int rate)
{
    if (failWith)
        throw Failure(*failWith);
    calls.push_back({Call::SetRate, rate, {}, 0});
}

int RecordingVoice::speak(const QString& text, unsigned flags)
{
    if (failWith)
        throw Failure(*failWith);
    calls.push_back({Call::Speak, 0, text, flags});
    return int(calls.size());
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

void NullSound::playAndWait(std::span<const std::int16_t> samples, int sampleRate)
{
    plays.push_back({{samples.begin(), samples.end()}, sampleRate});
    if (onPlay)
        onPlay();
}

} // namespace lexovo::test
