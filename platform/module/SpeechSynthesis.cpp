#include "SpeechSynthesis.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <dlfcn.h>
#include <mutex>
#include <string>

#include <QByteArray>

#include <espeak-ng/espeak_ng.h>

#include "Failure.h"

namespace lexovo {

namespace {

// The library's state is global, so is ours about it.
struct EspeakState {
    std::mutex mutex;
    int connections = 0;
    bool loaded = false;      // espeak_ng_Initialize succeeded
    bool ready = false;       // and the voice is chosen
    bool outputReady = false; // and the output mode with its buffers
    // espeak-ng 1.51 hangs in a second espeak_ng_Terminate after starting again, so the library
    // is let go at most once in a process; after that it stays loaded until the program ends.
    bool terminatedOnce = false;
    // The rendering under way: where its pieces go, and its text's positions.
    const SpeechPieceSink* sink = nullptr;
    CodePointCursor* text = nullptr;
    std::vector<WordMark> marks; // of the piece being handed out
};

EspeakState& espeakState()
{
    static EspeakState state;
    return state;
}

QString statusMessage(espeak_ng_STATUS status)
{
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer).trimmed();
}

int handOutPiece(short* wav, int sampleCount, espeak_EVENT* events)
{
    EspeakState& state = espeakState();
    if (!state.sink)
        return 0;
    state.marks.clear();
    for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED;
         ++event) {
        if (event->type != espeakEVENT_WORD)
            continue;
        WordMark mark;
        if (!wordMarkFromEspeak(*state.text, event->text_position, event->length, mark))
            continue;
        mark.sample = samplesOfMs(event->audio_position);
        state.marks.push_back(mark);
    }
    const std::size_t count = wav && sampleCount > 0 ? std::size_t(sampleCount) : 0;
    if (count == 0 && state.marks.empty())
        return 0; // nothing in this one; go on
    const SpeechPiece piece{std::span<const std::int16_t>(wav, count), state.marks};
    return (*state.sink)(piece) ? 0 : 1; // 1 stops the rendering
}

// Loads the library from dataPath unless it already is. It holds one set of data per process:
// the first connection that loads it chooses the data. Call with the state's mutex held.
void loadEspeak(EspeakState& state, const QString& dataPath)
{
    if (state.ready)
        return;
    if (!state.loaded) {
        const QByteArray path = dataPath.toLocal8Bit();
        espeak_ng_InitializePath(dataPath.isEmpty() ? nullptr : path.constData());
        // espeak switches the whole process to a UTF-8 character set, which would change how the
        // rest of the program encodes text for the system; it classifies letters with its own
        // tables, so the program's character set is put back.
        const std::string savedCharacters = std::setlocale(LC_CTYPE, nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        std::setlocale(LC_CTYPE, savedCharacters.c_str());
        espeak_ng_ClearErrorContext(&context);
        if (status != ENS_OK)
            throw Failure(statusMessage(status)); // nothing started: the next try starts afresh
        state.loaded = true;
    }
    const espeak_ng_STATUS status = espeak_ng_SetVoiceByName("en");
    if (status != ENS_OK)
        throw Failure(statusMessage(status));
    espeak_SetSynthCallback(handOutPiece);
    state.ready = true;
}

std::atomic<bool> g_withoutSoundServer = false;

// Chooses the output mode before the first rendering. espeak-ng 1.51 also looks for a sound
// server here, whatever the mode, by setting up a stream of its own on it (libpcaudio); a server
// that never sets a stream up holds this call for libpulse's 30 s. It is therefore left out of
// connecting, which the window waits for, and made by the first rendering, which it does not.
// (A process that wants no server at all finds none: see create_audio_device_object below.)
// Call with the state's mutex held.
void prepareOutput(EspeakState& state)
{
    if (state.outputReady)
        return;
    const espeak_ng_STATUS status =
        espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    if (status != ENS_OK)
        throw Failure(statusMessage(status));
    state.outputReady = true;
}

} // namespace

void renderWithoutSoundServer()
{
    g_withoutSoundServer = true;
}

// The scale is geometric: each step multiplies the speed by 3^(1/10), so +10 is three times and
// -10 a third of espeak-ng's normal 175 words per minute:
//     wpm = round(175 * 3^(rate / 10)), raised to espeak-ng's floor of 80.
// -5 gives 101 wpm, +10 gives 525 (espeak-ng reaches that through its speed-up stage).
int espeakWordsPerMinute(int rate)
{
    rate = std::clamp(rate, -10, 10);
    const int wpm = static_cast<int>(std::lround(175.0 * std::pow(3.0, rate / 10.0)));
    return std::max(wpm, 80);
}

EspeakConnection::EspeakConnection(const QString& dataPath) : m_dataPath(dataPath)
{
    EspeakState& state = espeakState();
    const std::lock_guard lock(state.mutex);
    loadEspeak(state, m_dataPath);
    ++state.connections;
}

EspeakConnection::~EspeakConnection()
{
    EspeakState& state = espeakState();
    const std::lock_guard lock(state.mutex);
    if (--state.connections == 0 && state.loaded && !state.terminatedOnce) {
        espeak_ng_Terminate();
        state.loaded = false;
        state.ready = false;
        state.outputReady = false;
        state.terminatedOnce = true;
    }
}

void EspeakConnection::synthesize(const QString& text, int rate, const SpeechPieceSink& sink)
{
    EspeakState& state = espeakState();
    const std::lock_guard lock(state.mutex);
    loadEspeak(state, m_dataPath);
    prepareOutput(state);

    espeak_ng_STATUS status = espeak_ng_SetParameter(espeakRATE, espeakWordsPerMinute(rate), 0);
    if (status == ENS_OK) {
        // UTF-8: espeak-ng's 16-bit input mode produces no sound at all.
        const QByteArray utf8 = text.toUtf8();
        CodePointCursor positions(text);
        state.sink = &sink;
        state.text = &positions;
        status = espeak_ng_Synthesize(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0,
                                      POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr,
                                      nullptr);
        state.sink = nullptr;
        state.text = nullptr;
        state.marks = {};
    }
    // A rendering stopped by its sink ends with the library's "interrupted": not a failure.
    if (status != ENS_OK && status != ENS_SPEECH_STOPPED)
        throw Failure(statusMessage(status));
}

SynthesizedSpeech EspeakConnection::synthesize(const QString& text, int rate)
{
    SynthesizedSpeech speech;
    synthesize(text, rate, [&speech](const SpeechPiece& piece) {
        speech.samples.insert(speech.samples.end(), piece.samples.begin(), piece.samples.end());
        speech.marks.insert(speech.marks.end(), piece.marks.begin(), piece.marks.end());
        return true;
    });
    return speech;
}

} // namespace lexovo

// libpcaudio's entry point, which espeak-ng calls to look for a sound device or server when it
// prepares its output, found here before the library's own: a process that renders only into
// files answers "none", as on a machine without sound, and espeak-ng, which never plays anything
// in the synchronous mode the program uses, goes on without one. Any other process gets the
// library's own answer.
struct audio_object;
extern "C" __attribute__((visibility("default"))) audio_object*
create_audio_device_object(const char* device, const char* applicationName, const char* description)
{
    if (lexovo::g_withoutSoundServer)
        return nullptr;
    using Create = audio_object* (*)(const char*, const char*, const char*);
    static const auto library =
        reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "create_audio_device_object"));
    return library ? library(device, applicationName, description) : nullptr;
}
