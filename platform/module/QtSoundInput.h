#pragma once

#include "SoundInput.h"

#include <QObject>

#include <memory>

namespace lexovo {

class SoundThread;

// Records the desktop's default sound source with Qt Multimedia's audio source. The source
// lives on a sound thread of its own (SoundThread), as the sound output's sinks do: Qt's
// PulseAudio source waits inside its start until the sound server has set the stream up, with
// no time limit, so the caller waits for it only up to kSoundStartLimit. What it records is
// handed to the caller's thread through its event loop.
class QtSoundInput : public SoundInput {
public:
    QtSoundInput();
    ~QtSoundInput() override;
    void start(int sampleRate, Samples samples, Failed failed) override;
    void stop() override;

private:
    class Recorder;
    struct Recording;
    std::unique_ptr<SoundThread> m_thread;
    Recorder* m_recorder = nullptr; // lives on m_thread, which owns it
    // On the caller's thread: what the sound thread hands on is delivered through it, and
    // dropped with it.
    QObject m_receiver;
    std::shared_ptr<Recording> m_recording;
};

} // namespace lexovo
