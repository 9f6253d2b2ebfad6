#include "Components.h"

#include "InstallLayout.h"
#include "ModuleLoader.h"
#include "PlatformModule.h"
#include "QtClipboard.h"

#include <QtGlobal>

#include <memory>

namespace lexovo {

namespace {

// The module with the real speech voice, sound output and launcher, loaded on the first call of
// any of them, beside the program or in the installation's private library folder (see
// ModuleLoader.h); it stays loaded until the program ends.
QFunctionPointer platformEntry(const char* name)
{
    return reinterpret_cast<QFunctionPointer>(
        moduleEntry(platformModuleFileName().toStdString(), name));
}

template <typename Function> Function entry(const char* name)
{
    return reinterpret_cast<Function>(platformEntry(name));
}

class LazyVoice : public SpeechVoice {
public:
    void setRate(int rate) override { voice().setRate(rate); }
    int speak(const QString& text, unsigned flags) override { return voice().speak(text, flags); }

private:
    SpeechVoice& voice()
    {
        if (!m_voice) {
            const auto create = entry<module::CreateVoice>(module::CreateVoiceName);
            m_voice.reset(create([this](int stream, int position, int length) {
                Q_EMIT Word(stream, position, length);
            }));
        }
        return *m_voice;
    }

    std::unique_ptr<SpeechVoice> m_voice;
};

class LazySoundOutput : public SoundOutput {
public:
    void playAndWait(SampleSource& source) override
    {
        if (!m_sound)
            m_sound.reset(entry<module::CreateSoundOutput>(module::CreateSoundOutputName)());
        m_sound->playAndWait(source);
    }

private:
    std::unique_ptr<SoundOutput> m_sound;
};

class LazyLauncher : public ProgramLauncher {
public:
    void launch(const QString& fileName, const QString& parameters) override
    {
        if (!m_launcher)
            m_launcher.reset(entry<module::CreateLauncher>(module::CreateLauncherName)());
        m_launcher->launch(fileName, parameters);
    }
    bool isWatching() const override { return m_launcher && m_launcher->isWatching(); }

private:
    std::unique_ptr<ProgramLauncher> m_launcher;
};

} // namespace

Components realComponents()
{
    Components components;
    components.spvc1 = std::make_unique<LazyVoice>();
    components.rzlnchr1 = std::make_unique<LazyLauncher>();
    components.sound = std::make_unique<LazySoundOutput>();
    components.clipboard = std::make_unique<QtClipboard>();
    return components;
}

} // namespace lexovo
