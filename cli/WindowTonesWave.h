#pragma once

#include "MorseSamples.h"
#include "TextStreams.h"
#include "WaveFile.h"

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace lexovo::cli {

// The window's tones written into a WAVE file at any sample rate, laid out as the window lays
// them out (MorseSamples.h): each character's slot starts on the sample nearest its time, a tone
// sounds from its slot's start until it ends, the next tone begins or the line ends, and a sound
// that cannot be found takes neither sound nor time. At the window's own rate the samples are
// the window's; at another, the tones are the window's sounds brought to that rate.
//
// Each character's samples are written as soon as it is read: memory stays the same whatever
// the length of the input or of any one line.
class WindowTonesWriter : public LineSink {
public:
    WindowTonesWriter(WaveFile& file, const MorseSounds& sounds, int sampleRate);

    void piece(std::u16string_view text) override;
    void endLine() override;

    // How many samples a line takes at this rate.
    static std::int64_t lineSamples(const QString& line, const MorseSounds& sounds, int sampleRate);

private:
    void writeSlot(const std::vector<std::int16_t>* tone, int units);

    WaveFile& m_file;
    int m_rate;
    std::optional<std::vector<std::int16_t>> m_dot;
    std::optional<std::vector<std::int16_t>> m_line;
    std::int64_t m_units = 0;                          // 300 ms units laid out so far
    const std::vector<std::int16_t>* m_tone = nullptr; // sounding, if any
    std::size_t m_toneAt = 0;                          // of it, samples written
    std::vector<std::int16_t> m_samples;
};

} // namespace lexovo::cli
