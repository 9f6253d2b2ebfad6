#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace lexovo {

class SoundOutput;

// Finds one of the program's own resources by name and type ("Dot", "WAVE"), both compared
// without regard to case, and returns its bytes in place. Empty when there is no such resource.
QByteArray findResource(const QString& name, const QString& type);

// Gives the WAVE file image of the sound with the given name ("Dot" or "Line"), or an empty array
// when the sound cannot be found or loaded.
using SoundLookup = std::function<QByteArray(const QString& name)>;

// The program's own sounds: resources of type "WAVE".
QByteArray findWaveSound(const QString& name);

// The Morse line is rendered on a grid of this rate: every slot starts on an exact sample.
inline constexpr int kMorseSampleRate = 44100;
inline constexpr int kElementSlotSamples = kMorseSampleRate * 600 / 1000;
inline constexpr int kWordBarSamples = kMorseSampleRate * 300 / 1000;

struct MorseTone {
    qsizetype onset = 0; // first sample of the tone
    QString sound;       // "Dot" or "Line"
    friend bool operator==(const MorseTone&, const MorseTone&) = default;
};

// A whole Morse line as one piece of sound: 16-bit mono PCM at kMorseSampleRate, the tones at
// their onsets and silence between them, as long as the line's slots together.
struct MorseRendering {
    std::vector<std::int16_t> samples;
    std::vector<MorseTone> tones;
};

// Lays out the line: "." the Dot sound and "-" the Line sound, each at the start of a 600 ms slot,
// a space 600 ms of silence, "|" 300 ms, any other character nothing. A sound that cannot be found
// or loaded takes neither sound nor time. A sound longer than its room is cut where the next
// sound begins or where the line ends.
MorseRendering renderMorseLine(const QString& line, const SoundLookup& lookup);

// Plays a Morse line as tones, laid out as renderMorseLine() says. play() returns when the whole
// line has been played; an empty line plays nothing.
class MorsePlayer {
public:
    explicit MorsePlayer(SoundOutput& output, SoundLookup lookup = findWaveSound);
    void play(const QString& line);

private:
    SoundOutput& m_output;
    SoundLookup m_lookup;
};

} // namespace lexovo
