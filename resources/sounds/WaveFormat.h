#pragma once
// The canonical 44-byte header of a 16-bit mono PCM WAVE file: RIFF, the format chunk and the
// data chunk's head. Written by the build's tone generator and by `lexovo play --wav`.

#include <algorithm>
#include <array>
#include <cstdint>

inline std::array<char, 44> waveHeader(std::uint32_t sampleRate, std::int64_t samples)
{
    // A longer stream than the 32-bit sizes can tell keeps the largest size they can.
    const auto dataBytes = std::uint32_t(std::min<std::int64_t>(samples * 2, 0xFFFFFFFFll - 36));
    std::array<char, 44> header{};
    char* at = header.data();
    const auto text = [&at](const char(&tag)[5]) { at = std::copy(tag, tag + 4, at); };
    const auto number = [&at](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i, value >>= 8)
            *at++ = char(value & 0xFF);
    };
    text("RIFF");
    number(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);             // format chunk size
    number(1, 2);              // PCM
    number(1, 2);              // mono
    number(sampleRate, 4);     // sample rate
    number(sampleRate * 2, 4); // byte rate
    number(2, 2);              // block align
    number(16, 2);             // bits per sample
    text("data");
    number(dataBytes, 4);
    return header;
}
