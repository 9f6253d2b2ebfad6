#include "TSpVoice.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include "Failure.h"
#include "SoundThread.h"
#include "SpeechSynthesis.h"
#include "WordTiming.h"

namespace lexovo {

namespace {

// How often the player tops up the sound output and looks for words that are due.
constexpr int kTickMs = 10;
// The sound output's buffer: what the server holds ahead of what is heard.
constexpr int kBufferMs = 200;
// Rendered speech waiting for the sound output: the rendering waits while this much is queued.
constexpr std::int64_t kQueuedSamples = samplesOfMs(500);
// Silence kept flowing after the last request, so the tail is played out and the clock runs,
// before the output is closed.
constexpr int kIdleMs = 1000;

QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("An error occurred opening the audio device");
    case QAudio::IOError:
        return QStringLiteral("An error occurred during read/write of audio device");
    case QAudio::UnderrunError:
        return QStringLiteral("Audio data is not being fed to the audio device at a fast "
                              "enough rate");
    case QAudio::FatalError:
    default:
        return QStringLiteral("A non-recoverable error has occurred, the audio device is not "
                              "usable at this time");
    }
}

} // namespace

// What the three threads share, under its mutex.
struct TSpVoice::Line {
    struct Request {
        int streamNumber = 0;
        QString text;
        int rate = 0;
        std::uint64_t generation = 0;
    };
    // A piece of rendered speech on its way to the sound output.
    struct Piece {
        int streamNumber = 0;
        bool first = false; // the first piece of its request
        std::vector<std::int16_t> samples;
        std::vector<WordMark> marks; // placed from the start of the request's rendering
    };

    std::mutex mutex;
    // Anything the rendering thread waits for: a request, room for a piece, an end.
    std::condition_variable changed;

    TSpVoice* voice = nullptr; // null once the voice is going
    // Counts purges: what was rendered for an earlier generation is not wanted any more.
    std::uint64_t generation = 0;
    std::deque<Request> requests;
    bool rendering = false;
    std::uint64_t renderingGeneration = 0;
    std::deque<Piece> pieces;
    std::int64_t queuedSamples = 0;
    bool sounding = false; // the sound output has speech still to play out
    QAudioDevice device;   // to speak through

    // Connecting, asked by the voice's thread and answered by the rendering thread.
    bool connectWanted = false;
    std::optional<QString> connectError; // empty once connected
    bool renderingEnded = false;

    // Whether speech is still to come: a rendering of a purged generation is on its way out.
    bool hasWork() const
    {
        return !requests.empty() || (rendering && renderingGeneration == generation) ||
               !pieces.empty();
    }

    // Forgets everything queued and stops the rendering under way.
    void drop()
    {
        ++generation;
        requests.clear();
        pieces.clear();
        queuedSamples = 0;
        changed.notify_all();
    }

    // The one way anything reaches the voice's thread. Call with the mutex held: the voice does
    // not go while it is.
    void deliver(std::function<void(TSpVoice&)> call)
    {
        if (!voice)
            return;
        TSpVoice* const target = voice;
        QMetaObject::invokeMethod(
            target, [target, call = std::move(call)] { call(*target); }, Qt::QueuedConnection);
    }

    void fail(const QString& message)
    {
        drop();
        deliver([message](TSpVoice& v) { Q_EMIT v.failed(message); });
    }
};

namespace {

void render(TSpVoice::Line& line, EspeakConnection& espeak, const TSpVoice::Line::Request& request)
{
    bool first = true;
    try {
        espeak.synthesize(request.text, request.rate, [&](const SpeechPiece& piece) {
            std::unique_lock lock(line.mutex);
            const auto wanted = [&] { return line.voice && line.generation == request.generation; };
            // Back-pressure: the rendering waits here until the sound output has taken enough.
            line.changed.wait(lock,
                              [&] { return !wanted() || line.queuedSamples < kQueuedSamples; });
            if (!wanted())
                return false; // purged, or the voice is going: stop rendering
            line.pieces.push_back(
                {.streamNumber = request.streamNumber,
                 .first = first,
                 .samples = std::vector<std::int16_t>(piece.samples.begin(), piece.samples.end()),
                 .marks = std::vector<WordMark>(piece.marks.begin(), piece.marks.end())});
            line.queuedSamples += std::int64_t(piece.samples.size());
            first = false;
            return true;
        });
    } catch (const Failure&) {
        // Nothing to say; the next request may fare better.
    }
}

} // namespace

// The rendering thread: espeak-ng lives here, and every call into it is made from here. It uses
// nothing but the line, so that it may be left to end by itself (see ~TSpVoice).
void TSpVoice::renderSpeech(const std::shared_ptr<Line>& line, const QString& espeakDataPath)
{
    std::unique_ptr<EspeakConnection> espeak;
    std::unique_lock lock(line->mutex);
    for (;;) {
        line->changed.wait(
            lock, [&] { return !line->voice || line->connectWanted || !line->requests.empty(); });
        if (!line->voice)
            break;
        if (line->connectWanted) {
            lock.unlock();
            QString error;
            try {
                if (!espeak)
                    espeak = std::make_unique<EspeakConnection>(espeakDataPath);
            } catch (const Failure& failure) {
                error = failure.message();
            }
            lock.lock();
            line->connectWanted = false;
            line->connectError = error;
            line->changed.notify_all();
            continue;
        }
        const Line::Request request = std::move(line->requests.front());
        line->requests.pop_front();
        line->rendering = true;
        line->renderingGeneration = request.generation;
        lock.unlock();
        render(*line, *espeak, request);
        lock.lock();
        line->rendering = false;
    }
    lock.unlock();
    espeak.reset();
    lock.lock();
    line->renderingEnded = true;
    line->changed.notify_all();
}

// The sound output and the word timing, on the sound thread.
class TSpVoice::Player : public QObject {
public:
    Player(std::shared_ptr<Line> line, SoundThread& thread)
        : m_line(std::move(line)), m_thread(thread)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, &Player::tick);
    }
    ~Player() override { close(); }

    // Something was queued: opens the output if it is closed.
    void wake()
    {
        {
            const std::lock_guard lock(m_line->mutex);
            if (!m_line->voice || !m_line->hasWork())
                return;
        }
        if (!m_sink && !open())
            return;
        tick();
    }

private:
    bool open()
    {
        QAudioDevice device;
        {
            const std::lock_guard lock(m_line->mutex);
            device = m_line->device;
            m_generation = m_line->generation;
        }
        QAudioFormat format;
        format.setSampleRate(kSpeechSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        auto sink = std::make_unique<QAudioSink>(device, format);
        sink->setBufferSize(samplesOfMs(kBufferMs) * 2);
        QIODevice* output = nullptr;
        if (!m_thread.runStart([&] { output = sink->start(); })) {
            // The server held the start past the limit: the voice has told of it, and may be
            // gone by now.
            sink->stop();
            return false;
        }
        if (!output || sink->state() == QAudio::StoppedState) {
            const QString description = describe(sink->error());
            const std::lock_guard lock(m_line->mutex);
            m_line->fail(description);
            return false;
        }
        m_sink = std::move(sink);
        m_output = output;
        m_written = 0;
        m_piece.reset();
        m_schedule.restart();
        m_timer.start();
        return true;
    }

    void close()
    {
        m_timer.stop();
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_output = nullptr;
        m_piece.reset();
        const std::lock_guard lock(m_line->mutex);
        m_line->sounding = false;
    }

    void tick()
    {
        if (!m_sink)
            return;
        if (m_sink->state() == QAudio::StoppedState) {
            // The sound server went away: what was queued cannot be heard any more.
            {
                const std::lock_guard lock(m_line->mutex);
                m_line->drop();
            }
            m_schedule.clearWords();
            close();
            return;
        }
        bool purged = false;
        {
            const std::lock_guard lock(m_line->mutex);
            if (!m_line->voice)
                return;
            purged = m_line->generation != m_generation;
        }
        if (purged) {
            // What the server holds of the purged speech is cut off with its stream.
            m_schedule.clearWords();
            close();
            if (!open())
                return;
        }
        feed();

        const std::int64_t played = samplesOfUSecs(m_sink->processedUSecs());
        const std::vector<WordSchedule::Word> due = m_schedule.takeDue(played);
        const std::lock_guard lock(m_line->mutex);
        for (const WordSchedule::Word& word : due)
            m_line->deliver([word](TSpVoice& voice) {
                Q_EMIT voice.Word(word.streamNumber, word.position, word.length);
            });
        m_line->sounding = m_piece || m_schedule.sounding(played);
        if (!m_line->hasWork() && !m_line->sounding &&
            played >= m_schedule.speechEnd() + samplesOfMs(kIdleMs)) {
            m_timer.stop();
            m_sink->stop();
            m_sink.reset();
            m_output = nullptr;
        }
    }

    // Tops the sound output up: rendered speech first, then silence to carry it through once
    // nothing more is to come.
    void feed()
    {
        std::int64_t room = m_sink->bytesFree() / 2;
        while (room > 0) {
            if (!m_piece) {
                const Next next = takePiece();
                if (next == Next::Wait)
                    return;
                if (next == Next::Done) {
                    if (m_written >= m_schedule.speechEnd() + samplesOfMs(kIdleMs))
                        return;
                    const std::vector<std::int16_t> silence(static_cast<std::size_t>(room), 0);
                    const qint64 bytes =
                        m_output->write(reinterpret_cast<const char*>(silence.data()), room * 2);
                    m_written += bytes / 2;
                    return;
                }
            }
            const auto& samples = m_piece->samples;
            const std::int64_t count =
                std::min<std::int64_t>(room, std::int64_t(samples.size() - m_pieceWritten));
            const qint64 bytes = count == 0 ? 0
                                            : m_output->write(reinterpret_cast<const char*>(
                                                                  samples.data() + m_pieceWritten),
                                                              count * 2);
            m_pieceWritten += std::size_t(bytes / 2);
            m_written += bytes / 2;
            room -= bytes / 2;
            if (m_pieceWritten >= samples.size())
                m_piece.reset();
            else if (bytes < count * 2)
                return; // the output took less than it offered; try again next tick
        }
    }

    enum class Next {
        Taken, // a piece, now m_piece, its words in the schedule
        Wait,  // none yet, more is being rendered: no silence in between
        Done,  // nothing more to come
    };
    Next takePiece()
    {
        {
            const std::lock_guard lock(m_line->mutex);
            if (m_line->pieces.empty())
                return m_line->hasWork() ? Next::Wait : Next::Done;
            m_piece = std::move(m_line->pieces.front());
            m_line->pieces.pop_front();
            m_line->queuedSamples -= std::int64_t(m_piece->samples.size());
            m_line->sounding = true;
            m_line->changed.notify_all();
        }
        m_pieceWritten = 0;
        if (m_piece->first) {
            m_requestStart = m_written;
            m_requestSamples = 0;
        }
        m_requestSamples += std::int64_t(m_piece->samples.size());
        m_schedule.add(m_requestStart, m_piece->streamNumber, m_piece->marks, m_requestSamples);
        return Next::Taken;
    }

    const std::shared_ptr<Line> m_line;
    SoundThread& m_thread;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_output = nullptr;
    QTimer m_timer{this}; // a child, so that it moves to the sound thread with its owner
    WordSchedule m_schedule;
    std::uint64_t m_generation = 0;
    std::int64_t m_written = 0;         // samples handed to the current output since it opened
    std::optional<Line::Piece> m_piece; // being written
    std::size_t m_pieceWritten = 0;
    std::int64_t m_requestStart = 0; // where the current request's first sample went
    std::int64_t m_requestSamples = 0;
};

TSpVoice::TSpVoice(QObject* parent) : TSpVoice(QString(), parent) {}

TSpVoice::TSpVoice(const QString& espeakDataPath, QObject* parent)
    : SpeechVoice(parent), m_espeakDataPath(espeakDataPath), m_line(std::make_shared<Line>())
{
    m_line->voice = this;
}

TSpVoice::~TSpVoice()
{
    {
        std::unique_lock lock(m_line->mutex);
        m_line->voice = nullptr;
        m_line->drop();
        // Rendering stops at its next piece. Only espeak's first look for a sound server (see
        // SpeechSynthesis.cpp) can hold it longer; the thread is then left to end by itself.
        if (m_renderer.joinable()) {
            if (m_line->changed.wait_for(lock, std::chrono::milliseconds(500),
                                         [this] { return m_line->renderingEnded; })) {
                lock.unlock();
                m_renderer.join();
            } else {
                m_renderer.detach();
            }
        }
    }
    m_soundThread.reset();
}

void TSpVoice::connectVoice()
{
    if (m_connected)
        return;
    if (!m_soundThread)
        m_soundThread = std::make_unique<SoundThread>(QStringLiteral("speech sound"));
    if (!m_renderer.joinable())
        m_renderer = std::thread(&TSpVoice::renderSpeech, m_line, m_espeakDataPath);
    QString error;
    {
        // The rendering thread has nothing else to do before the voice is connected.
        std::unique_lock lock(m_line->mutex);
        m_line->connectError.reset();
        m_line->connectWanted = true;
        m_line->changed.notify_all();
        m_line->changed.wait(lock, [this] { return m_line->connectError.has_value(); });
        error = *m_line->connectError;
    }
    if (!error.isEmpty())
        throw Failure(QString::asprintf("%s, ClassID: %s", error.toUtf8().constData(), kClassId));
    m_connected = true;
}

// Called on the voice's thread when the sound output begins a start: if the sound server still
// holds it once the limit has passed, the speech is given up and the failure told.
void TSpVoice::watchSoundStart()
{
    const auto deadline = m_soundThread->startDeadline();
    if (!deadline)
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        *deadline - std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    QTimer::singleShot(std::max(wait, std::chrono::milliseconds(0)), Qt::PreciseTimer, this,
                       [this] {
                           if (!m_soundThread->heldByServer()) {
                               watchSoundStart(); // early, or a later start
                               return;
                           }
                           const std::lock_guard lock(m_line->mutex);
                           if (m_line->hasWork())
                               m_line->fail(kNoAudioDevice);
                       });
}

void TSpVoice::setRate(int rate)
{
    connectVoice();
    m_rate = std::clamp(rate, -10, 10);
}

int TSpVoice::speak(const QString& text, unsigned flags)
{
    connectVoice();

    // Asked here, on the window's thread, so that Qt's sound service is set up on a thread that
    // lives as long as the program.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || m_soundThread->heldByServer())
        throw Failure(kNoAudioDevice);
    if (!m_player) {
        m_player = new Player(m_line, *m_soundThread);
        m_soundThread->adopt(m_player);
        m_soundThread->setStartObserver([line = m_line] {
            const std::lock_guard lock(line->mutex);
            line->deliver([](TSpVoice& voice) { voice.watchSoundStart(); });
        });
    }

    const int streamNumber = m_nextStreamNumber++;
    {
        const std::lock_guard lock(m_line->mutex);
        if (flags & SVSFPurgeBeforeSpeak)
            m_line->drop();
        m_line->device = device;
        m_line->requests.push_back({streamNumber, text, m_rate, m_line->generation});
        m_line->changed.notify_all();
    }
    Player* player = m_player;
    QMetaObject::invokeMethod(
        player, [player] { player->wake(); }, Qt::QueuedConnection);
    return streamNumber;
}

bool TSpVoice::isSpeaking() const
{
    const std::lock_guard lock(m_line->mutex);
    return m_line->hasWork() || m_line->sounding;
}

} // namespace lexovo
