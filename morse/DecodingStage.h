#pragma once

#include "KeyingDecoder.h"
#include "KeyingThread.h"
#include "Stage.h"

#include <array>
#include <complex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lexovo::morse {

// Reads letters from a tone's baseband values with the keying decoder (KeyingDecoder), on this
// thread or on one of its own (KeyingThread): the Morse line it decides comes out as characters
// in the Morse field's form.
class DecodingStage final : public Stage<std::complex<float>, char> {
public:
    // letters: every letter's code, and those of them that come rarely (see KeyingDecoder);
    // lagSeconds: how far back the decoder decides.
    DecodingStage(std::span<const std::string_view> letters,
                  std::span<const std::string_view> rareLetters, double lagSeconds,
                  bool background);

    // The timing and levels to read with; each baseband value stands for `valueSeconds`.
    void setModel(double dotSeconds, double unitSeconds, double toneAmplitude, double noisePower);
    void setValueSeconds(double seconds) { m_valueSeconds = seconds; }

    // Hears the values; appends the part of the Morse line decided so far.
    void process(std::span<const std::complex<float>> values, std::vector<char>& morse) override;
    // Everything heard is decided; what comes next starts a new word.
    void flush();
    // Waits until everything handed to a decoder on its own thread has been decided.
    void settle();
    // The part of the Morse line decided since the last call.
    std::string take();
    // Forgets what has been decided and not taken.
    void discard();
    bool wordEnded() const;

private:
    std::optional<KeyingDecoder> m_direct;
    std::optional<KeyingThread> m_threaded;
    std::array<double, 4> m_model{};
    double m_valueSeconds = 0.001;
};

} // namespace lexovo::morse
