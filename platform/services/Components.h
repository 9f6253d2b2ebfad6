#pragma once

#include "Clipboard.h"
#include "MorseHearing.h"
#include "ProgramLauncher.h"
#include "SoundInput.h"
#include "SoundOutput.h"
#include "SpeechVoice.h"

#include <memory>

namespace lexovo {

// The desktop services the main window works through. The window owns them for its whole life;
// the program passes the real ones, tests pass recording substitutes.
struct Components {
    std::unique_ptr<lexovo::SpeechVoice> spvc1;
    std::unique_ptr<lexovo::ProgramLauncher> rzlnchr1;
    std::unique_ptr<lexovo::SoundOutput> sound;
    std::unique_ptr<lexovo::Clipboard> clipboard;
    std::unique_ptr<lexovo::SoundInput> microphone;
    std::unique_ptr<lexovo::MorseHearing> hearing;
};

// The real services: espeak-ng speech, Qt Multimedia sound out and in, the system clipboard, the
// desktop's text editor, and Morse heard in sound. All but the clipboard come from modules loaded
// on the first call of any of them: the platform module, and for Morse heard in sound the
// listening module; a module that cannot be loaded fails that call with lexovo::Failure.
Components realComponents();

} // namespace lexovo
