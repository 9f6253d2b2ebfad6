#include "Components.h"

#include "ListeningModule.h"
#include "ModuleLoader.h"
#include "PlatformModule.h"
#include "QtClipboard.h"

#include <memory>

namespace lexovo {

namespace {

// Stand-ins for the modules' services, which load their module on their first call.
class LazyVoice : public SpeechVoice {
public:
    void setRate(int rate) override { voice().setRate(rate); }
    int speak(const QString& text, unsigned flags) override { return voice().speak(text, flags); }
    // A voice not yet loaded has been asked for nothing.
    bool isSpeaking() const override { return m_voice && m_voice->isSpeaking(); }

private:
    SpeechVoice& voice()
    {
        if (!m_voice) {
            m_voice.reset(platformEntry<module::CreateVoice>(module::kCreateVoiceName)());
            connect(m_voice.get(), &SpeechVoice::Word, this, &SpeechVoice::Word);
            connect(m_voice.get(), &SpeechVoice::failed, this, &SpeechVoice::failed);
        }
        return *m_voice;
    }

    std::unique_ptr<SpeechVoice> m_voice;
};

class LazySoundOutput : public SoundOutput {
public:
    bool playAndWait(SampleSource& source, Unplayable unplayable) override
    {
        if (!m_sound)
            m_sound.reset(
                platformEntry<module::CreateSoundOutput>(module::kCreateSoundOutputName)());
        return m_sound->playAndWait(source, unplayable);
    }

private:
    std::unique_ptr<SoundOutput> m_sound;
};

class LazySoundInput : public SoundInput {
public:
    void start(int sampleRate, Samples samples, Failed failed) override
    {
        if (!m_input)
            m_input.reset(platformEntry<module::CreateSoundInput>(module::kCreateSoundInputName)());
        m_input->start(sampleRate, std::move(samples), std::move(failed));
    }
    void stop() override
    {
        if (m_input)
            m_input->stop();
    }

private:
    std::unique_ptr<SoundInput> m_input;
};

class LazyHearing : public MorseHearing {
public:
    std::unique_ptr<LiveListener> listen(int sampleRate) override
    {
        return hearing().listen(sampleRate);
    }
    std::optional<HeardFile> readFile(const QString& path, const FileProgress& progress) override
    {
        return hearing().readFile(path, progress);
    }

private:
    MorseHearing& hearing()
    {
        if (!m_hearing) {
            const auto create = reinterpret_cast<listening::CreateHearing>(
                moduleEntry(listening::kModuleFile, listening::kCreateHearingName));
            m_hearing.reset(create());
        }
        return *m_hearing;
    }

    std::unique_ptr<MorseHearing> m_hearing;
};

class LazyLauncher : public ProgramLauncher {
public:
    void launch(const QString& fileName, const QString& parameters) override
    {
        if (!m_launcher)
            m_launcher.reset(platformEntry<module::CreateLauncher>(module::kCreateLauncherName)());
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
    components.microphone = std::make_unique<LazySoundInput>();
    components.hearing = std::make_unique<LazyHearing>();
    return components;
}

} // namespace lexovo
