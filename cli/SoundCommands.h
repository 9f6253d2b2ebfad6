#pragma once

#include <functional>
#include <string>

// What the terminal program's sound commands need, handed to its sound module. The program itself
// links no Qt and no sound library: the module, with Qt, the tones and the platform module behind
// it, is loaded only when a command sounds.
namespace lexovo::cli {

// Gives the next line of input (UTF-8, without its "\n"); false at the end.
using NextLine = std::function<bool(std::string& line)>;

struct PlayRequest {
    NextLine nextLine;   // Morse lines, played one after the other
    bool toWav = false;  // write a WAVE file instead of sounding
    std::string wavPath; // "-" for standard output
};

struct SayRequest {
    NextLine nextLine;      // lines spoken one after the other, as the named field holds them
    std::string source;     // "TEXT", "NATO" or "WESTERN": the field the text stands in
    bool highlight = false; // draw the spoken word in reverse video (standard output is a terminal)
};

// The module's entry points. Each returns the program's exit status; on failure, error holds the
// message the window would show.
using RunPlay = int (*)(const PlayRequest& request, std::string& error);
using RunSay = int (*)(const SayRequest& request, std::string& error);

inline constexpr char kSoundModuleFile[] = "lexovo-cli-sound.so";
inline constexpr char kRunPlayName[] = "lexovoCliPlay";
inline constexpr char kRunSayName[] = "lexovoCliSay";

} // namespace lexovo::cli
