#pragma once
// The headers of 16-bit mono PCM WAVE files: the canonical 44-byte one (RIFF, the format chunk
// and the data chunk's head), written by the build's tone generator and by `lexovo` where the
// length is known and fits; and an 80-byte one with room for RF64's 64-bit sizes, written by
// `lexovo` where the length is not known beforehand or does not fit 32 bits.

#include <algorithm>
#include <array>
#include <cstdint>

// A stream of unknown length (a negative count of samples) is written as one longer than the
// 32-bit sizes can tell: with the largest sizes they can hold, which readers take as lasting to
// the end of the data, as streaming writers of WAVE files do.
inline constexpr std::int64_t kUnknownWaveLength = -1;

inline constexpr std::size_t kWaveHeaderBytes = 44;
inline constexpr std::size_t kRoomyWaveHeaderBytes = 80;

namespace wave_format_detail {

// Writes little-endian numbers and four-letter tags in order.
struct HeaderWriter {
    char* at;
    void tag(const char (&text)[5]) { at = std::copy(text, text + 4, at); }
    void number(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i, value >>= 8)
            *at++ = char(value & 0xFF);
    }
    void format(std::uint32_t sampleRate)
    {
        tag("fmt ");
        number(16, 4);             // format chunk size
        number(1, 2);              // PCM
        number(1, 2);              // mono
        number(sampleRate, 4);     // sample rate
        number(sampleRate * 2, 4); // byte rate
        number(2, 2);              // block align
        number(16, 2);             // bits per sample
    }
};

} // namespace wave_format_detail

inline std::array<char, kWaveHeaderBytes> waveHeader(std::uint32_t sampleRate, std::int64_t samples)
{
    // A longer stream than the 32-bit sizes can tell keeps the largest size they can.
    constexpr std::int64_t kLargest = 0xFFFFFFFFll - 36;
    const auto dataBytes = std::uint32_t(samples < 0 ? kLargest : std::min(samples * 2, kLargest));
    std::array<char, kWaveHeaderBytes> header{};
    wave_format_detail::HeaderWriter out{header.data()};
    out.tag("RIFF");
    out.number(36 + dataBytes, 4);
    out.tag("WAVE");
    out.format(sampleRate);
    out.tag("data");
    out.number(dataBytes, 4);
    return header;
}

// Whether a file with the 80-byte header holds this many samples as plain RIFF.
inline bool fitsRiffWithRoom(std::int64_t samples)
{
    return samples >= 0 && samples * 2 <= 0xFFFFFFFFll - 72;
}

// The 80-byte header: its first 36 bytes after "WAVE" are a JUNK chunk where the samples fit
// 32-bit sizes, and RF64's "ds64" chunk with the 64-bit sizes where they do not (the file then
// starts "RF64" and its 32-bit sizes say "see ds64"); either way the format chunk and the data
// stand where they stood, so a header written before the length was known can become either
// once it is. Unknown lengths are written as in waveHeader.
inline std::array<char, kRoomyWaveHeaderBytes> roomyWaveHeader(std::uint32_t sampleRate,
                                                               std::int64_t samples)
{
    std::array<char, kRoomyWaveHeaderBytes> header{};
    wave_format_detail::HeaderWriter out{header.data()};
    if (samples < 0 || fitsRiffWithRoom(samples)) {
        const std::uint32_t dataBytes =
            samples < 0 ? std::uint32_t(0xFFFFFFFFll - 72) : std::uint32_t(samples * 2);
        out.tag("RIFF");
        out.number(72 + std::uint64_t(dataBytes), 4);
        out.tag("WAVE");
        out.tag("JUNK");
        out.number(28, 4);
        out.at += 28; // zeros
        out.format(sampleRate);
        out.tag("data");
        out.number(dataBytes, 4);
        return header;
    }
    const auto dataBytes = std::uint64_t(samples) * 2;
    out.tag("RF64");
    out.number(0xFFFFFFFF, 4);
    out.tag("WAVE");
    out.tag("ds64");
    out.number(28, 4);
    out.number(72 + dataBytes, 8);         // the RIFF size
    out.number(dataBytes, 8);              // the data size
    out.number(std::uint64_t(samples), 8); // frames
    out.number(0, 4);                      // no further sizes
    out.format(sampleRate);
    out.tag("data");
    out.number(0xFFFFFFFF, 4);
    return header;
}
