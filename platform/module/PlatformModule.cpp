// The entry points of the module that holds the real desktop services.
#include "PlatformModule.h"

#include "EspeakRenderer.h"
#include "QtSoundInput.h"
#include "QtSoundOutput.h"
#include "StreamIdentity.h"
#include "TRzLauncher.h"
#include "TSpVoice.h"

using namespace lexovo;

extern "C" {

Q_DECL_EXPORT SpeechVoice* lexovoCreateVoice()
{
    applyStreamIdentity();
    return new TSpVoice;
}

Q_DECL_EXPORT SoundOutput* lexovoCreateSoundOutput()
{
    applyStreamIdentity();
    return new QtSoundOutput;
}

Q_DECL_EXPORT SoundInput* lexovoCreateSoundInput()
{
    applyStreamIdentity();
    return new QtSoundInput;
}

Q_DECL_EXPORT ProgramLauncher* lexovoCreateLauncher()
{
    return new TRzLauncher;
}

Q_DECL_EXPORT SpeechRenderer* lexovoCreateSpeechRenderer()
{
    return new EspeakRenderer;
}

} // extern "C"

// The module's entry points must keep the types the loader expects.
static_assert(std::is_same_v<decltype(&lexovoCreateVoice), module::CreateVoice>);
static_assert(std::is_same_v<decltype(&lexovoCreateSoundOutput), module::CreateSoundOutput>);
static_assert(std::is_same_v<decltype(&lexovoCreateSoundInput), module::CreateSoundInput>);
static_assert(std::is_same_v<decltype(&lexovoCreateLauncher), module::CreateLauncher>);
static_assert(std::is_same_v<decltype(&lexovoCreateSpeechRenderer), module::CreateSpeechRenderer>);
