#pragma once

#include "ProgramLauncher.h"
#include "SoundInput.h"
#include "SoundOutput.h"
#include "SpeechRenderer.h"
#include "SpeechVoice.h"

namespace lexovo {

// The real speech voice, sound output, sound input and launcher live in a module of their own that
// the program loads on their first use: with espeak-ng, Qt Multimedia, the sound server's client
// and GIO behind them, loading them at start would cost the window a good part of its start-up time
// and memory for commands the user may never give. These are the module's entry points; each
// returns a new object that the caller owns.
namespace module {
// The voice sends its Word signal on the thread that created it.
using CreateVoice = SpeechVoice* (*)();
using CreateSoundOutput = SoundOutput* (*)();
// The sound input hands its samples to the thread that created it.
using CreateSoundInput = SoundInput* (*)();
using CreateLauncher = ProgramLauncher* (*)();
// The voice's sound for files, for the terminal program; it throws lexovo::Failure when espeak-ng
// cannot be started, worded as the voice's failure to connect.
using CreateSpeechRenderer = SpeechRenderer* (*)();

inline constexpr char kCreateVoiceName[] = "lexovoCreateVoice";
inline constexpr char kCreateSoundOutputName[] = "lexovoCreateSoundOutput";
inline constexpr char kCreateSoundInputName[] = "lexovoCreateSoundInput";
inline constexpr char kCreateLauncherName[] = "lexovoCreateLauncher";
inline constexpr char kCreateSpeechRendererName[] = "lexovoCreateSpeechRenderer";
} // namespace module

// The platform module's entry point of that name. The module is loaded on the first call, from
// beside the program or the installation's private library folder (see ModuleLoader.h), and stays
// loaded until the program ends. Throws std::runtime_error when it cannot be loaded or lacks the
// entry point.
void* platformModuleEntry(const char* name);

template <typename Entry> Entry platformEntry(const char* name)
{
    return reinterpret_cast<Entry>(platformModuleEntry(name));
}

} // namespace lexovo
