#pragma once

// The sound of a Morse line, produced piece by piece.
//
// A line is laid out on a grid of kMorseSampleRate samples per second: "." plays the Dot sound
// and "-" the Line sound, each at the start of a 600 ms slot; a space is 600 ms of silence and
// "|" 300 ms; any other character takes no time. A sound that cannot be found or loaded takes
// neither sound nor time. A sound longer than its room is cut where the next sound begins (a new
// sound replaces one still playing) or where the line ends. Every slot starts on an exact sample.
//
// MorseSampleSource hands out that sound in order, as many samples at a time as its caller asks
// for, holding nothing but the line's text (shared with the caller's string) and the two sounds:
// the memory it takes does not grow with the line's duration, and its first samples are ready at
// once whatever the line's length. It knows nothing about
// sound devices; a sound output pulls from it (SoundOutput::playAndWait), and anything else that
// wants the samples (a WAVE writer, a test) reads them the same way:
//
//     MorseSampleSource source(line, MorseSounds::lookUp(findWaveSound));
//     std::int16_t buffer[4096];
//     while (const std::size_t n = source.read(buffer))
//         consume(std::span(buffer, n));
//
// morseTimeLine() gives the same layout as data (where each tone starts, how long the line
// lasts), for checking and for measuring.

#include "SampleSource.h"
#include "WindowGrid.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace lexovo {

// The grid (morse/WindowGrid.h): 16-bit mono PCM at this rate.
inline constexpr int kMorseSampleRate = morse::kWindowSampleRate;
inline constexpr int kElementSlotSamples = morse::kWindowSlotSamples;
inline constexpr int kWordBarSamples = morse::kWindowHalfSlotSamples;

// Gives the WAVE file image of the sound with the given name ("Dot" or "Line"), or an empty array
// when the sound cannot be found or loaded.
using SoundLookup = std::function<QByteArray(const QString& name)>;

// The two tone sounds as samples. A sound is absent when its WAVE image is empty, damaged or not
// in the grid's own format (PCM, mono, 16-bit, kMorseSampleRate): its dots or dashes are passed
// over in no time.
struct MorseSounds {
    std::optional<std::vector<std::int16_t>> dot;  // "Dot", played for "."
    std::optional<std::vector<std::int16_t>> line; // "Line", played for "-"

    static MorseSounds fromWaveImages(const QByteArray& dotImage, const QByteArray& lineImage);
    // Looks each sound up once, by its name.
    static MorseSounds lookUp(const SoundLookup& lookup);
};

// The samples of a WAVE image in the grid's format, or nothing (see MorseSounds).
std::optional<std::vector<std::int16_t>> decodeWave(const QByteArray& image);

struct MorseTone {
    std::int64_t onset = 0; // first sample of the tone
    QString sound;          // "Dot" or "Line"
    friend bool operator==(const MorseTone&, const MorseTone&) = default;
};

struct MorseTimeLine {
    std::vector<MorseTone> tones; // in order
    std::int64_t totalSamples = 0;
};

// Where the line's tones start and how long it lasts, in samples of the grid.
MorseTimeLine morseTimeLine(const QString& line, const MorseSounds& sounds);

// How long the line lasts, in samples of the grid.
std::int64_t morseLineSamples(const QString& line, const MorseSounds& sounds);

// The line's sound, from its first sample to its last, in pieces of any size.
class MorseSampleSource final : public SampleSource {
public:
    MorseSampleSource(QString line, MorseSounds sounds);

    int sampleRate() const override { return kMorseSampleRate; }
    std::int64_t totalSamples() const override { return m_total; }
    // Writes the next min(out.size(), what is left) samples to out and returns how many; 0 at
    // the end. Pieces of any size give the same sound.
    std::size_t read(std::span<std::int16_t> out) override;

    // Samples handed out so far.
    std::int64_t position() const { return m_position; }

private:
    // Moves m_next to the next tone of the line, or past the end when there is none.
    void findNextTone();

    QString m_line;
    MorseSounds m_sounds;
    std::int64_t m_total = 0;
    std::int64_t m_position = 0;
    qsizetype m_scanned = 0;                              // characters of the line laid out so far
    std::int64_t m_slotEnd = 0;                           // where the next character's slot starts
    const std::vector<std::int16_t>* m_current = nullptr; // the tone sounding at m_position
    std::int64_t m_currentOnset = 0;
    const std::vector<std::int16_t>* m_next = nullptr;
    std::int64_t m_nextOnset = 0;
};

} // namespace lexovo
