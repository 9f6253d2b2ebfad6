#pragma once

#include "Clipboard.h"
#include "Failure.h"
#include "ProgramLauncher.h"
#include "SoundInput.h"
#include "SoundOutput.h"
#include "SpeechVoice.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lexovo::test {

// A speech voice that speaks nothing: it records what it was asked, in order, and lets the test
// raise the word events a real voice would.
class RecordingVoice : public SpeechVoice {
    Q_OBJECT
public:
    struct Call {
        enum Kind { setRate, speak } kind;
        int rate = 0;
        QString text;
        unsigned flags = 0;
    };

    using SpeechVoice::SpeechVoice;

    void setRate(int rate) override;
    int speak(const QString& text, unsigned flags) override;

    // Raises the word event as the voice does when it begins a word of request streamNumber
    // (speak() numbers its requests 1, 2, ...).
    void emitWord(int characterPosition, int length, int streamNumber = 1);

    std::vector<Call> calls;
    // When set, every call fails with this message, as a voice that cannot connect does.
    std::optional<QString> failWith;

private:
    int m_streams = 0; // speak requests so far: the last one's stream number
};

class RecordingClipboard : public Clipboard {
public:
    void setText(const QString& text) override;
    QStringList texts;
    std::optional<QString> failWith;
};

class RecordingLauncher : public ProgramLauncher {
public:
    struct Launch {
        QString fileName;
        QString parameters;
    };
    void launch(const QString& fileName, const QString& parameters) override;
    bool isWatching() const override { return false; }
    std::vector<Launch> launches;
};

// Plays nothing and returns at once, keeping what it was given (every sample, read from the
// source). onPlay, when set, runs while the line "plays", to stand for what happens meanwhile.
class NullSound : public SoundOutput {
public:
    bool playAndWait(SampleSource& source, Unplayable unplayable) override;
    struct Play {
        std::vector<std::int16_t> samples;
        int sampleRate;
    };
    std::vector<Play> plays;
    std::function<void()> onPlay;
};

// A microphone the test speaks into: it records how it was started and stopped, and hands on
// the samples the test gives it, as the real one hands on what it records. failWith, when set,
// makes start() fail as it does without a sound device.
class RecordingSoundInput : public SoundInput {
public:
    void start(int sampleRate, Samples samples, Failed failed) override;
    void stop() override;

    // The next block recorded, handed on at once on this thread while recording.
    void deliver(std::span<const float> samples);
    // The recording fails under way (the device went away).
    void fail(const QString& message);

    std::optional<QString> failWith;
    int sampleRate = 0;
    int starts = 0;
    bool recording = false;

private:
    Samples m_samples;
    Failed m_failed;
};

} // namespace lexovo::test
