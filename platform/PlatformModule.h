#pragma once

#include "ProgramLauncher.h"
#include "SoundOutput.h"
#include "SpeechVoice.h"

#include <functional>

namespace lexovo {

// The real speech voice, sound output and launcher live in a module of their own that the program
// loads on their first use: with espeak-ng, Qt Multimedia, the sound server's client and GIO
// behind them, loading them at start would cost the window a good part of its start-up time and
// memory for commands the user may never give. These are the module's entry points; each returns
// a new object that the caller owns.
using WordHandler = std::function<void(int streamNumber, int characterPosition, int length)>;

namespace module {
// The voice reports each word through onWord, on the window's thread.
using CreateVoice = SpeechVoice* (*)(const WordHandler& onWord);
using CreateSoundOutput = SoundOutput* (*)();
using CreateLauncher = ProgramLauncher* (*)();

inline constexpr char CreateVoiceName[] = "lexovoCreateVoice";
inline constexpr char CreateSoundOutputName[] = "lexovoCreateSoundOutput";
inline constexpr char CreateLauncherName[] = "lexovoCreateLauncher";
} // namespace module

} // namespace lexovo
