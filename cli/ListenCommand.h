#pragma once

#include <string>

// What the terminal program's listen command hands to its listening modules. The program itself
// links no sound library: the module for files, with libsndfile, FFTW and the listener, and the
// one for the microphone, with Qt, the platform module and the listener, are loaded only when the
// command runs.
namespace lexovo::cli {

struct ListenRequest {
    std::string path;     // a sound file, or "-" for standard input (none for the microphone)
    bool morse = false;   // print the Morse line instead of the text
    bool verbose = false; // report the pitch and speed found on standard error
};

// The module's entry point: returns the program's exit status; on failure, error holds the
// message.
using RunListen = int (*)(const ListenRequest& request, std::string& error);

inline constexpr char kListenModuleFile[] = "lexovo-cli-listen.so";
inline constexpr char kRunListenName[] = "lexovoCliListen";
inline constexpr char kMicrophoneModuleFile[] = "lexovo-cli-microphone.so";
inline constexpr char kRunMicrophoneName[] = "lexovoCliListenMicrophone";

} // namespace lexovo::cli
