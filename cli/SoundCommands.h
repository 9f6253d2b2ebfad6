#pragma once

#include "ProgramFacts.h"

#include <optional>
#include <string>

// What the terminal program's sound commands need, handed to its sound module. The program itself
// links no Qt and no sound library: the module, with Qt, the tones and the platform module behind
// it, is loaded only when a command sounds.
namespace lexovo::cli {

// A command's input: the line its arguments make (UTF-8), or, without one, standard input read
// line by line as it comes.
using GivenLine = std::optional<std::string>;

// Morse at a speed in words per minute with one pitch, in place of the window's tones.
struct KeyerSettings {
    int wpm = 20;
    int farnsworthWpm = 0; // the whole's speed under Farnsworth spacing; 0: none
    int toneHz = 700;
    double riseMs = 5;
    double volumeDb = -6; // the tone's peak, in dB of full scale
};

struct PlayRequest {
    GivenLine morse;                    // Morse lines, played one after the other
    std::optional<std::string> wavPath; // write a WAVE file instead ("-": standard output)
    std::optional<int> wavRate;         // the WAVE file's samples per second; else the sound's own
    std::optional<KeyerSettings> keyer; // the keyer's sound instead of the window's tones
};

struct SayRequest {
    GivenLine text;         // lines spoken one after the other, lower-cased as any field holds them
    bool highlight = false; // draw the spoken word in reverse video (a terminal that can)
    int rate = kSpeakingRate;           // the voice's speed, -10 to 10
    std::optional<std::string> wavPath; // write the speech as a WAVE file instead
};

// The module's entry points. Each returns the program's exit status; on failure, error holds the
// message to show.
using RunPlay = int (*)(const PlayRequest& request, std::string& error);
using RunSay = int (*)(const SayRequest& request, std::string& error);

inline constexpr char kSoundModuleFile[] = "lexovo-cli-sound.so";
inline constexpr char kRunPlayName[] = "lexovoCliPlay";
inline constexpr char kRunSayName[] = "lexovoCliSay";

} // namespace lexovo::cli
