#pragma once

#include "SoundOutput.h"

namespace lexovo {

// Plays through the desktop's default sound output with Qt Multimedia: the whole rendering goes
// through one audio sink, so its timing is the rendering's own, sample for sample.
//
// While it plays, the window's thread runs a local event loop that leaves user input for later:
// the window repaints, and keys and clicks are handled once playback has ended. When there is no
// sound device, or the device refuses the sound, the rendering's time passes in silence; nothing is
// reported.
class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput() = default;
    void playAndWait(std::span<const std::int16_t> samples, int sampleRate) override;
};

} // namespace lexovo
