#pragma once

#include <QString>

#include <functional>
#include <span>

namespace lexovo {

// Sound from the desktop's default sound source (the microphone), as the listener takes it.
//
// start() returns once the sound server has started the recording: from then on each block of
// mono samples (floats, full scale 1) at the rate asked for reaches `samples` on the thread that
// called start(), from its event loop, until stop(). A recording that cannot start (there is no
// source, the source refuses it, or the sound server has not started the stream within
// kSoundStartLimit) throws lexovo::Failure with kNoAudioDevice. One that fails once under
// way (the device is unplugged, the server goes) is told to `failed`, with the same message, on
// that thread, and stops.
class SoundInput {
public:
    using Samples = std::function<void(std::span<const float> samples)>;
    using Failed = std::function<void(const QString& message)>;

    virtual ~SoundInput() = default;
    virtual void start(int sampleRate, Samples samples, Failed failed) = 0;
    // Nothing more is handed on after this returns. Without a recording it does nothing.
    virtual void stop() = 0;
};

} // namespace lexovo
