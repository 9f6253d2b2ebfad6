#pragma once

#include "SoundOutput.h"

#include <memory>

namespace lexovo {

class SoundThread;

// Plays through the desktop's default sound output with Qt Multimedia: the whole source goes
// through one audio sink, which pulls its samples as the device needs them, so its timing is the
// source's own, sample for sample, and no more of it is held than the sink's buffer.
//
// The sink lives on a sound thread of its own (SoundThread), which also keeps the sound flowing
// while the window's thread is held up. Meanwhile the caller's thread runs a local event loop
// that leaves user input for later: the window repaints, and keys and clicks are handled once
// playback has ended. When there is no sound device, the device refuses the sound, or the sound
// server does not start the stream, the sound cannot be played (see Unplayable).
class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput();
    ~QtSoundOutput() override;
    bool playAndWait(SampleSource& source, Unplayable unplayable) override;

private:
    class TonePlayer;
    std::unique_ptr<SoundThread> m_thread;
    TonePlayer* m_player = nullptr; // lives on m_thread, which owns it
};

} // namespace lexovo
