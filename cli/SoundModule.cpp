// The terminal program's sound commands: Morse tones and speech, with Qt, the program's tones and
// the platform module behind them. Loaded by lexovo only when a command sounds.
#include "SoundCommands.h"

#include "Failure.h"
#include "KeyerSound.h"
#include "MorsePlayback.h"
#include "MorseSamples.h"
#include "PlatformModule.h"
#include "QtStart.h"
#include "SpeechVoice.h"
#include "SpeechWave.h"
#include "TextStreams.h"
#include "WaveFile.h"
#include "WindowTonesWave.h"
#include "WordHighlighter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

using namespace lexovo;
using namespace lexovo::cli;

namespace {

// ---- Signals that end the program ----
// Ctrl+C, SIGTERM and a closed terminal (SIGHUP) stop at once: the terminal is set back to plain
// text and a WAVE file is left whole or not at all (see WaveFile), then the program ends by the
// signal as it would have without us. The sound server drops our stream as soon as our
// connection closes; nothing of ours keeps sounding. The work is done on the main thread, whose
// state it undoes: a signal that reaches one of Qt's or the libraries' threads is passed on.
volatile std::sig_atomic_t g_highlighting = 0;
pthread_t g_mainThread;

extern "C" void stopAtOnce(int signal)
{
    if (!pthread_equal(pthread_self(), g_mainThread)) {
        pthread_kill(g_mainThread, signal);
        return;
    }
    if (g_highlighting) {
        static const char plain[] = "\033[27m\n";
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, plain, sizeof plain - 1);
    }
    WaveFile::abandonOnSignal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void stopAtOnceOnSignals()
{
    g_mainThread = pthread_self();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, stopAtOnce);
}

// ---- Input ----

// Hands on each whole line of the input.
class WholeLines : public LineSink {
public:
    explicit WholeLines(std::function<void(const QString&)> each) : m_each(std::move(each)) {}
    void piece(std::u16string_view text) override
    {
        m_line.append(QStringView(text.data(), qsizetype(text.size())));
    }
    void endLine() override
    {
        m_each(m_line);
        m_line.clear();
    }

private:
    std::function<void(const QString&)> m_each;
    QString m_line;
};

// The command's line, or standard input as it comes; flushOut, when given, is flushed after
// every read of standard input.
void readLines(const GivenLine& given, LineSink& sink, Output* flushOut = nullptr)
{
    LineReader reader(LetterCase::asWritten, sink);
    if (given) {
        reader.feed(*given);
        reader.endLine(); // given arguments make a line, even an empty one
    } else if (flushOut) {
        reader.readAll(STDIN_FILENO, *flushOut);
    } else {
        reader.readAll(STDIN_FILENO);
    }
}

// What the terminal shows: a failed write fails the command, a closed pipe ends it quietly.
void flushStandardOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return;
    const int error = errno;
    if (error == EPIPE)
        endAsByClosedPipe();
    throw std::runtime_error(std::string("standard output: ") + std::strerror(error));
}

// ---- WAVE file ----

int writeWave(const PlayRequest& request)
{
    const MorseSounds sounds = MorseSounds::lookUp(findWaveSound);
    const int rate = request.wavRate.value_or(kMorseSampleRate);
    // The command's own line is known before it is written; standard input is not.
    std::optional<std::int64_t> length;
    if (request.morse)
        length = WindowTonesWriter::lineSamples(QString::fromUtf8(*request.morse), sounds, rate);
    WaveFile file(*request.wavPath, rate, length);
    WindowTonesWriter writer(file, sounds, rate);
    readLines(request.morse, writer, &file.output());
    file.finish();
    return 0;
}

// ---- Speech ----

// The terminal's width in columns, 80 when it does not say.
int terminalColumns()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col;
    return 80;
}

void waitWhile(const std::function<bool()>& busy)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!busy())
            loop.quit();
    });
    poll.start();
    if (busy())
        loop.exec();
}

} // namespace

extern "C" {

Q_DECL_EXPORT int lexovoCliPlay(const PlayRequest& request, std::string& error)
{
    try {
        const auto app = startQt();
        stopAtOnceOnSignals();
        if (request.keyer)
            return playWithKeyer(request);
        if (request.wavPath)
            return writeWave(request);
        if (QMediaDevices::defaultAudioOutput().isNull())
            throw Failure(kNoAudioDevice);
        std::unique_ptr<SoundOutput> output(
            platformEntry<module::CreateSoundOutput>(module::kCreateSoundOutputName)());
        MorsePlayer player(*output);
        // A line sounds once it is whole: the sound output pulls its samples at its own pace.
        WholeLines lines([&](const QString& line) {
            if (!player.play(line, Unplayable::returnAtOnce))
                throw Failure(kNoAudioDevice);
        });
        readLines(request.morse, lines);
        return 0;
    } catch (const std::exception& failure) {
        error = failure.what();
        return 1;
    }
}

Q_DECL_EXPORT int lexovoCliSay(const SayRequest& request, std::string& error)
{
    try {
        const auto app = startQt();
        stopAtOnceOnSignals();
        if (request.wavPath)
            return writeSpeechWave(request);
        std::unique_ptr<WordHighlighter> highlighter;
        std::unique_ptr<SpeechVoice> voice(
            platformEntry<module::CreateVoice>(module::kCreateVoiceName)());
        QObject::connect(voice.get(), &SpeechVoice::Word, [&](int, int position, int length) {
            if (highlighter)
                highlighter->word(position, length);
        });
        QString failure; // told once the speech was under way
        QObject::connect(voice.get(), &SpeechVoice::failed,
                         [&failure](const QString& message) { failure = message; });
        WholeLines lines([&](const QString& line) {
            // The field lower-cases what it is given, and the voice speaks the field's text.
            const QString text = spokenText(line);
            voice->setRate(request.rate);
            if (text.isEmpty()) {
                std::fputs("\n", stdout);
                flushStandardOutput();
                return;
            }
            voice->speak(text, SVSFlagsAsync);
            if (request.highlight) {
                highlighter = std::make_unique<WordHighlighter>(text, terminalColumns());
                g_highlighting = 1;
            } else {
                std::fputs(text.toUtf8().append('\n').constData(), stdout);
                flushStandardOutput();
            }
            waitWhile([&] { return voice->isSpeaking(); });
            QCoreApplication::processEvents(); // the last word events, or a failure
            if (highlighter) {
                highlighter->finish();
                highlighter.reset();
                g_highlighting = 0;
                flushStandardOutput();
            }
            if (!failure.isEmpty())
                throw Failure(failure);
        });
        readLines(request.text, lines);
        return 0;
    } catch (const std::exception& failure) {
        error = failure.what();
        return 1;
    }
}

} // extern "C"

static_assert(std::is_same_v<decltype(&lexovoCliPlay), RunPlay>);
static_assert(std::is_same_v<decltype(&lexovoCliSay), RunSay>);
