#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

namespace lexovo {

// The speech voice's sound made into samples, without sounding it: what the voice would say, for
// a file. It needs no sound device or server. Use it from one thread.
class SpeechRenderer {
public:
    using SampleSink = std::function<void(std::span<const std::int16_t> samples)>;

    virtual ~SpeechRenderer() = default;
    // Samples per second of what render() hands out: 16-bit mono.
    virtual int sampleRate() const = 0;
    // Renders the text as the voice speaks it at the rate (-10 to 10, as SpeechVoice::setRate),
    // handing the samples to sink piece by piece as they are made. Throws lexovo::Failure.
    virtual void render(const QString& text, int rate, const SampleSink& sink) = 0;
};

} // namespace lexovo
