// The terminal program's listening: Morse read from a sound file or from standard input, printed
// as text or as the Morse line as it is recognised. Loaded by lexovo only when it listens, so
// that encoding and decoding load neither libsndfile nor FFTW.
#include "HeardFindings.h"
#include "HeardText.h"
#include "ListenCommand.h"
#include "MorseListener.h"
#include "SoundFile.h"
#include "TextStreams.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lexovo;
using namespace lexovo::cli;
using namespace lexovo::morse;

namespace {

constexpr std::size_t kBlock = 8192;
// A file at least this long shows how far the listening has come.
constexpr double kLongFileSeconds = 60;

std::string clock(double seconds)
{
    const auto whole = long(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// How far through a long file the listening has come, on standard error when it is a terminal.
// When the text goes to the same terminal, the figure stands just after the text (the cursor
// kept where the text goes on) and is wiped before each word; otherwise it has its own line.
class Progress {
public:
    Progress(std::optional<double> totalSeconds)
    {
        m_shown = totalSeconds && *totalSeconds >= kLongFileSeconds && ::isatty(STDERR_FILENO) == 1;
        m_total = totalSeconds.value_or(0);
        m_besideText = ::isatty(STDOUT_FILENO) == 1;
    }
    void update(double seconds)
    {
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < std::chrono::milliseconds(200))
            return;
        m_last = now;
        const std::string figure = clock(seconds) + " of " + clock(m_total) + " (" +
                                   std::to_string(long(100 * seconds / m_total)) + "%)";
        toStandardError(m_besideText ? "\0337 [" + figure + "]\0338"
                                     : "\rlexovo: listening, " + figure + "\033[K");
    }
    // Before the text goes on, and at the end.
    void wipe()
    {
        if (m_shown)
            toStandardError(m_besideText ? "\033[K" : "\r\033[K");
    }

private:
    bool m_shown = false;
    bool m_besideText = false;
    double m_total = 0;
    std::chrono::steady_clock::time_point m_last{};
};

// ---- Signals ----
// Ctrl+C, SIGTERM and a closed terminal stop the reading: what has been heard so far is printed,
// then the newline, and the status tells which signal ended a file that was not read to its end
// (128 and its number, as the shell gives it). A stream that keeps us waiting is given up at
// once: the handler writes to a pipe the reading waits on too, whichever thread it runs on. A
// second signal ends the program at once, as it would have without us.
volatile std::sig_atomic_t g_stopSignal = 0;
int g_stopPipe[2] = {-1, -1};

extern "C" void stopReading(int signal)
{
    const int error = errno; // the interrupted code's
    g_stopSignal = signal;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
    errno = error;
}

void stopOnSignals()
{
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_stopPipe[0] = g_stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = stopReading;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int listen(const ListenRequest& request)
{
    stopOnSignals();
    Output out;
    HeardText heard(request.morse ? HeardText::Form::morse : HeardText::Form::text, out);
    std::optional<SoundFile> opened;
    try {
        opened.emplace(request.path, g_stopPipe[0]);
    } catch (const SoundFileError&) {
        if (!g_stopSignal)
            throw;
    }
    if (!opened) {
        heard.finish();
        return 128 + g_stopSignal;
    }
    SoundFile& file = *opened;
    MorseListener listener(file.sampleRate(), {.decideInBackground = true});
    std::optional<double> seconds;
    if (file.frames())
        seconds = double(*file.frames()) / file.sampleRate();
    Progress progress(seconds);
    HeardFindings findings(request.verbose);
    const auto pass = [&](const std::string& piece, bool wordEnded) {
        if (!piece.empty() || wordEnded)
            progress.wipe();
        heard.morse(piece);
        if (wordEnded)
            heard.wordEnded();
        findings.update(listener.heard());
    };
    std::vector<float> block(kBlock);
    while (const std::size_t n = file.read(block)) {
        listener.feed(std::span(block.data(), n));
        pass(listener.takeMorse(), listener.wordEnded());
        progress.update(listener.seconds());
    }
    listener.finish();
    progress.wipe();
    pass(listener.takeMorse(), false);
    heard.finish();
    if (request.verbose && file.nonFiniteSamples() > 0)
        toStandardError("lexovo: " + std::to_string(file.nonFiniteSamples()) +
                        (file.nonFiniteSamples() == 1 ? " sample was" : " samples were") +
                        " not a number (NaN or infinity), taken as silence\n");
    if (g_stopSignal)
        return 128 + g_stopSignal;
    if (file.damage())
        throw SoundFileError(*file.damage());
    return 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int lexovoCliListen(const ListenRequest& request,
                                                           std::string& error)
{
    try {
        return listen(request);
    } catch (const std::exception& failure) {
        error = failure.what();
        return 1;
    }
}

} // extern "C"

static_assert(std::is_same_v<decltype(&lexovoCliListen), RunListen>);
