#pragma once

#include <QString>

namespace lexovo {

class SoundOutput;

// Plays a Morse line as tones: "." the Dot sound and "-" the Line sound, each in a 600 ms slot
// counted from its start, a space 600 ms of silence, "|" 300 ms, anything else nothing.
// play() returns when the whole line has been played.
class MorsePlayer {
public:
    explicit MorsePlayer(SoundOutput& output);
    void play(const QString& line);

private:
    SoundOutput& m_output;
};

} // namespace lexovo
