#include "TSpVoice.h"

#include <algorithm>
#include <deque>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include "Failure.h"
#include "SpeechSynthesis.h"
#include "WordTiming.h"

namespace lexovo {

namespace {

// How often the player tops up the sound output and looks for words that are due.
constexpr int TickMs = 10;
// The sound output's buffer: long enough to ride out rendering a long text on the same thread
// (about 2 ms per second of speech), short enough to keep the voice prompt.
constexpr int BufferMs = 200;
// Silence kept flowing after the last request, so the tail is played out and the clock runs,
// before the output is closed.
constexpr int IdleMs = 1000;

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

// Everything that touches espeak-ng or the sound output runs here, on the voice's own thread.
class SpeechWorker : public QObject {
public:
    SpeechWorker(const QString& espeakDataPath, TSpVoice* voice)
        : m_espeakDataPath(espeakDataPath), m_voice(voice)
    {
    }

    // Returns the library's description of the failure, or an empty text.
    QString connectEngine()
    {
        if (m_espeak)
            return {};
        try {
            m_espeak = std::make_unique<EspeakConnection>(m_espeakDataPath);
        } catch (const Failure& failure) {
            return failure.message();
        }
        return {};
    }

    // Returns the sound output's description of the failure, or an empty text.
    QString openAudio(const QAudioDevice& device)
    {
        if (m_sink && m_sink->state() != QAudio::StoppedState)
            return {};
        closeAudio();
        QAudioFormat format;
        format.setSampleRate(SpeechSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_sink = new QAudioSink(device, format, this);
        m_sink->setBufferSize(samplesOfMs(BufferMs) * 2);
        m_output = m_sink->start();
        if (!m_output || m_sink->state() == QAudio::StoppedState) {
            const QString description = describe(m_sink->error());
            closeAudio();
            return description;
        }
        m_device = device;
        m_written = 0;
        m_schedule.restart();
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setTimerType(Qt::PreciseTimer);
            connect(m_timer, &QTimer::timeout, this, &SpeechWorker::tick);
        }
        m_timer->start(TickMs);
        return {};
    }

    void enqueue(int streamNumber, const QString& text, int rate, bool purge)
    {
        if (purge) {
            m_requests.clear();
            m_schedule.clearWords();
            closeAudio();
        }
        if (!m_espeak)
            return;
        Request request;
        request.streamNumber = streamNumber;
        try {
            request.speech = m_espeak->synthesize(text, rate);
        } catch (const Failure&) {
            return; // nothing to say; the next request may fare better
        }
        if ((!m_sink || m_sink->state() == QAudio::StoppedState) && !openAudio(m_device).isEmpty())
            return;
        m_requests.push_back(std::move(request));
        tick();
    }

    void shutdown()
    {
        m_requests.clear();
        m_schedule.clearWords();
        closeAudio();
        delete m_timer;
        m_timer = nullptr;
        m_espeak.reset();
    }

private:
    struct Request {
        int streamNumber = 0;
        SynthesizedSpeech speech;
        std::size_t written = 0; // samples handed to the sound output so far
        bool scheduled = false;  // its words are in the schedule
    };

    void closeAudio()
    {
        m_voice->m_sounding = false;
        if (m_timer)
            m_timer->stop();
        if (m_sink) {
            m_sink->stop();
            delete m_sink;
        }
        m_sink = nullptr;
        m_output = nullptr;
    }

    void tick()
    {
        if (!m_sink)
            return;
        if (m_sink->state() == QAudio::StoppedState) {
            // The sound server went away: what was queued cannot be heard any more.
            m_requests.clear();
            m_schedule.clearWords();
            closeAudio();
            return;
        }
        feed();

        const std::int64_t played = samplesOfUSecs(m_sink->processedUSecs());
        for (const WordSchedule::Word& word : m_schedule.takeDue(played)) {
            TSpVoice* voice = m_voice;
            QMetaObject::invokeMethod(
                voice,
                [voice, word] {
                    Q_EMIT voice->Word(word.streamNumber, word.position, word.length);
                },
                Qt::QueuedConnection);
        }
        m_voice->m_sounding = !m_requests.empty() || m_schedule.sounding(played);
        if (m_requests.empty() && !m_schedule.hasWords() &&
            played >= m_schedule.speechEnd() + samplesOfMs(IdleMs))
            closeAudio();
    }

    // Tops the sound output up: queued speech first, then silence to carry it through.
    void feed()
    {
        std::int64_t room = m_sink->bytesFree() / 2;
        while (room > 0) {
            if (m_requests.empty()) {
                if (m_written >= m_schedule.speechEnd() + samplesOfMs(IdleMs))
                    return;
                const std::vector<std::int16_t> silence(static_cast<std::size_t>(room), 0);
                const qint64 bytes =
                    m_output->write(reinterpret_cast<const char*>(silence.data()), room * 2);
                m_written += bytes / 2;
                return;
            }
            Request& request = m_requests.front();
            if (!request.scheduled) {
                m_schedule.add(m_written, request.streamNumber, request.speech.marks,
                               std::int64_t(request.speech.samples.size()));
                request.scheduled = true;
            }
            const auto& samples = request.speech.samples;
            const std::int64_t count =
                std::min<std::int64_t>(room, std::int64_t(samples.size() - request.written));
            const qint64 bytes = count == 0 ? 0
                                            : m_output->write(reinterpret_cast<const char*>(
                                                                  samples.data() + request.written),
                                                              count * 2);
            request.written += std::size_t(bytes / 2);
            m_written += bytes / 2;
            room -= bytes / 2;
            if (request.written >= samples.size())
                m_requests.pop_front();
            else if (bytes < count * 2)
                return; // the output took less than it offered; try again next tick
        }
    }

    const QString m_espeakDataPath;
    TSpVoice* const m_voice;
    std::unique_ptr<EspeakConnection> m_espeak;
    QAudioDevice m_device;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_output = nullptr;
    QTimer* m_timer = nullptr;
    std::deque<Request> m_requests;
    WordSchedule m_schedule;
    std::int64_t m_written = 0; // samples handed to the current output since it started
};

TSpVoice::TSpVoice(QObject* parent) : TSpVoice(QString(), parent) {}

TSpVoice::TSpVoice(const QString& espeakDataPath, QObject* parent)
    : SpeechVoice(parent), m_espeakDataPath(espeakDataPath)
{
}

TSpVoice::~TSpVoice()
{
    if (!m_thread)
        return;
    SpeechWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

void TSpVoice::connectVoice()
{
    if (m_connected)
        return;
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("speech"));
        m_worker = new SpeechWorker(m_espeakDataPath, this);
        m_worker->moveToThread(m_thread.get());
        m_thread->start();
    }
    QString error;
    SpeechWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, &error] { error = worker->connectEngine(); },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty())
        throw Failure(QString::asprintf("%s, ClassID: %s", error.toUtf8().constData(), ClassId));
    m_connected = true;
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
    if (device.isNull())
        throw Failure(QStringLiteral("No audio device detected"));
    QString error;
    SpeechWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, &error, device] { error = worker->openAudio(device); },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty())
        throw Failure(error);

    const int streamNumber = m_nextStreamNumber++;
    ++m_inFlight;
    const bool purge = (flags & SVSFPurgeBeforeSpeak) != 0;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, streamNumber, text, rate = m_rate, purge] {
            worker->enqueue(streamNumber, text, rate, purge);
            --m_inFlight;
        },
        Qt::QueuedConnection);
    return streamNumber;
}

} // namespace lexovo
