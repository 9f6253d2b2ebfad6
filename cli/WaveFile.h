#pragma once

#include "TextStreams.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The WAVE file `lexovo play --wav` writes, written so that nothing of the user's is lost and no
// broken file is left, whatever ends the run:
//  - "-" is standard output, written as it is;
//  - a path where nothing is yet becomes a new file: it is written under a temporary name beside
//    it and takes the path only once it is complete; a run that fails or is interrupted removes
//    it again;
//  - anything already at the path (a file, a device, a FIFO, a symbolic link, which is followed)
//    is written in place, as asked, and never removed or replaced. A regular file written in
//    place that cannot be completed is cut back to the samples written, its header saying so.
// The header comes first, so its lengths come from the caller when known beforehand; otherwise
// they are the largest the header can tell, which readers take as "to the end of the data", and
// an output that can be rewound (a regular file) gets the real lengths at the end. Past 4 GiB a
// WAVE file needs RF64's 64-bit sizes: a length known to need them gets them in the header at
// once, and a file whose length is known only at the end starts with room for them (see
// roomyWaveHeader), which it keeps as a JUNK chunk should it stay smaller. Everywhere else the
// header is the canonical 44 bytes.
namespace lexovo::cli {

class WaveFile {
public:
    // Opens the output and writes the header. knownSamples: the length, when known before the
    // first sample. Throws std::runtime_error naming the path and the system's words.
    WaveFile(const std::string& path, int sampleRate, std::optional<std::int64_t> knownSamples);
    // Without finish(): removes the new file, or cuts back a regular file written in place.
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    void write(std::span<const std::int16_t> samples);
    // What is written goes through this; flushing it hands the data on at once.
    Output& output() { return *m_out; }
    // Flushes the data, writes the real lengths where it can, and gives a new file its path.
    void finish();

    // For the handler of a signal that ends the program: removes a new file, or cuts back a
    // regular file written in place, as the destructor would. Only async-signal-safe calls.
    static void abandonOnSignal();

private:
    void openNew();
    void openInPlace();
    [[noreturn]] void fail(int error) const;
    void writeLengthsAt(std::int64_t end);

    std::string m_path;
    std::string m_temporaryPath; // a new file's name until it is complete
    int m_fd = -1;
    int m_sampleRate;
    std::optional<std::int64_t> m_knownSamples;
    bool m_rewindable = false;   // a regular file whose header can be rewritten
    bool m_roomy = false;        // the header with room for RF64's sizes
    std::int64_t m_headerAt = 0; // where the header starts (standard output need not be at 0)
    std::int64_t m_dataBytes = 0;
    bool m_finished = false;
    std::optional<Output> m_out; // opened once the output is
};

} // namespace lexovo::cli
