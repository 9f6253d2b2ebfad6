// The terminal program's listening to the microphone: the desktop's default sound source,
// recorded through the platform module, heard by the listener and printed as it is recognised,
// until Ctrl+C. Loaded by lexovo only when it listens without a file, so that reading a file
// loads neither Qt nor the sound server's client.
#include "Failure.h"
#include "HeardFindings.h"
#include "HeardText.h"
#include "ListenCommand.h"
#include "MorseListener.h"
#include "PlatformModule.h"
#include "QtStart.h"
#include "SoundInput.h"
#include "TextStreams.h"

#include <csignal>
#include <memory>
#include <optional>
#include <pthread.h>

#include <QEventLoop>
#include <QTimer>

using namespace lexovo;
using namespace lexovo::cli;
using namespace lexovo::morse;

namespace {

// The listener brings any rate down to about 8 kHz; recording at twice that costs the sound
// server's resampler and us little and keeps the window's highest tone well inside.
constexpr int kSampleRate = 16000;
// How long the listener keeps a sound before deciding: the first letter comes within about two
// seconds of its sound.
constexpr double kLookAheadSeconds = 1.5;
constexpr int kSignalPollMs = 20;

// Ctrl+C, SIGTERM and a closed terminal end the listening: what has been heard is printed, then
// the newline. A second signal ends the program at once, as it would have without us.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void stopListening(int signal)
{
    g_stopSignal = signal;
    std::signal(signal, SIG_DFL);
}

// Taken over before anything else, so that a signal ends the listening as above however early
// it comes; lexovo holds these signals back from its start until here.
void catchStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, stopListening);
        sigaddset(&signals, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

int listen(const ListenRequest& request)
{
    catchStopSignals();
    const auto app = startQt();
    std::unique_ptr<SoundInput> input(
        platformEntry<module::CreateSoundInput>(module::kCreateSoundInputName)());
    MorseListener listener(kSampleRate, {.lookAheadSeconds = kLookAheadSeconds});
    Output out;
    HeardText heard(request.morse ? HeardText::Form::morse : HeardText::Form::text, out,
                    HeardText::Pace::letters);
    HeardFindings findings(request.verbose);
    std::optional<QString> failure;
    QEventLoop loop;

    input->start(
        kSampleRate,
        [&](std::span<const float> samples) {
            listener.feed(samples);
            heard.morse(listener.takeMorse());
            findings.update(listener.heard());
        },
        [&](const QString& message) {
            failure = message;
            loop.quit();
        });

    QTimer poll;
    poll.setInterval(kSignalPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (g_stopSignal)
            loop.quit();
    });
    poll.start();
    if (!g_stopSignal)
        loop.exec();
    input->stop();

    listener.finish();
    heard.morse(listener.takeMorse());
    heard.finish();
    if (failure)
        throw Failure(*failure);
    return 0;
}

} // namespace

extern "C" {

Q_DECL_EXPORT int lexovoCliListenMicrophone(const ListenRequest& request, std::string& error)
{
    try {
        return listen(request);
    } catch (const std::exception& failure) {
        error = failure.what();
        return 1;
    }
}

} // extern "C"

static_assert(std::is_same_v<decltype(&lexovoCliListenMicrophone), RunListen>);
