#pragma once

#include <cstdint>
#include <span>

namespace lexovo {

// Sound output for the Morse line: a whole rendering of 16-bit mono PCM, played from start to
// end. playAndWait returns only once the rendering's full duration has passed, also when there is
// no sound device to play through (the silence then still takes its time).
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void playAndWait(std::span<const std::int16_t> samples, int sampleRate) = 0;
};

} // namespace lexovo
