#include "QtSoundOutput.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include "SoundThread.h"

namespace lexovo {

namespace {

// How long past the line's duration, counted from the sink's first read, we wait for the sound
// server to report the end; beyond that the sound is taken as played. PulseAudio's reports of a
// stream's position, as Qt reads them, come seldom and lag the sound by up to a second and more,
// while the sound itself starts within tens of milliseconds of the first read. The margin covers
// that start and the device's own delay; PipeWire's reports end the wait sooner.
constexpr qint64 kEndMarginMs = 200;
constexpr int kPollIntervalMs = 5;
// How much of the line the sound server holds ahead of what is heard: enough to ride out a sound
// thread held up on a busy machine. A second costs 88 KB and no delay: the first pull fills it
// at once.
constexpr int kServerBufferMs = 1000;

// One line on its way to the sink, shared between the caller and the sound thread. The caller
// lets go of its source when its wait ends, whatever the sound thread is doing then.
struct LineFeed {
    enum State { starting, playing, unplayable };

    explicit LineFeed(SampleSource& s) : source(&s), total(s.totalSamples()) {}

    std::mutex mutex;
    SampleSource* source; // null once the caller has let go
    const std::int64_t total;
    std::int64_t handedOut = 0;

    // Written on the sound thread, read by the caller.
    std::atomic<int> state = starting;
    std::atomic<qint64> firstReadNs = -1; // on the caller's clock
    std::atomic<qint64> processedUs = 0;
    std::atomic<bool> sinkStopped = false;
    const QElapsedTimer* clock = nullptr;

    void letGo()
    {
        const std::lock_guard lock(mutex);
        source = nullptr;
    }
};

// The line as a sequential device the sink reads from when its buffer has room.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(std::shared_ptr<LineFeed> line) : m_line(std::move(line))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        const std::lock_guard lock(m_line->mutex);
        const qint64 left = m_line->source ? m_line->total - m_line->handedOut : 0;
        return left * 2 + QIODevice::bytesAvailable();
    }
    bool atEnd() const override
    {
        const std::lock_guard lock(m_line->mutex);
        return !m_line->source || m_line->handedOut >= m_line->total;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const std::lock_guard lock(m_line->mutex);
        if (!m_line->source)
            return 0;
        // Through an aligned buffer: the sink's own buffer may start at any byte.
        std::int16_t chunk[2048];
        qint64 copied = 0;
        while (maxSize - copied >= 2) {
            const auto wanted = std::size_t(std::min<qint64>((maxSize - copied) / 2, 2048));
            const std::size_t got = m_line->source->read(std::span(chunk, wanted));
            if (got == 0)
                break;
            std::memcpy(data + copied, chunk, got * 2);
            copied += qint64(got) * 2;
            m_line->handedOut += qint64(got);
            if (m_line->firstReadNs.load() < 0)
                m_line->firstReadNs = m_line->clock->nsecsElapsed();
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::shared_ptr<LineFeed> m_line;
};

} // namespace

// The sink and what feeds it, on the sound thread.
class QtSoundOutput::TonePlayer : public QObject {
public:
    explicit TonePlayer(SoundThread& thread) : m_thread(thread)
    {
        m_poll.setTimerType(Qt::PreciseTimer);
        m_poll.setInterval(kPollIntervalMs);
        connect(&m_poll, &QTimer::timeout, this, &TonePlayer::publish);
    }

    void play(const std::shared_ptr<LineFeed>& line, const QAudioDevice& device,
              const QAudioFormat& format)
    {
        // One sink serves every line while the device and the rate stay the same. A sink
        // deleted right after a line could still be called back from the sound server's thread,
        // which crashed the program when lines followed each other quickly.
        const bool reusable = m_sink && m_sinkDevice == device.id() && m_sink->format() == format &&
                              m_sink->error() != QAudio::OpenError &&
                              m_sink->error() != QAudio::FatalError;
        if (!reusable) {
            m_sink = std::make_unique<QAudioSink>(device, format);
            m_sinkDevice = device.id();
        }
        if (m_sink->isNull()) {
            line->state = LineFeed::unplayable;
            return;
        }
        m_sink->setBufferSize(qsizetype(format.sampleRate()) * 2 * kServerBufferMs / 1000);
        // The device the sink read the line before from goes once the sink has let go of it.
        std::unique_ptr<QIODevice> previous = std::move(m_source);
        m_source = std::make_unique<SourceDevice>(line);
        if (!m_thread.runStart([this] { m_sink->start(m_source.get()); })) {
            // Given up while the server held the start: the sound was taken as unplayable, and
            // the output may be gone; only the sink is put away.
            m_sink->stop();
            return;
        }
        if (m_sink->state() == QAudio::StoppedState) {
            line->state = LineFeed::unplayable;
            return;
        }
        m_line = line;
        line->state = LineFeed::playing;
        m_poll.start();
    }

    void stop()
    {
        m_poll.stop();
        if (m_sink)
            m_sink->stop();
        m_line.reset();
    }

private:
    // The sink is asked on its own thread only; the caller reads what it said.
    void publish()
    {
        if (!m_line)
            return;
        m_line->processedUs = m_sink->processedUSecs();
        m_line->sinkStopped = m_sink->state() == QAudio::StoppedState;
    }

    SoundThread& m_thread;
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_sinkDevice;
    std::unique_ptr<QIODevice> m_source;
    std::shared_ptr<LineFeed> m_line;
    QTimer m_poll{this}; // a child, so that it moves to the sound thread with its owner
};

QtSoundOutput::QtSoundOutput() = default;

QtSoundOutput::~QtSoundOutput() = default;

bool QtSoundOutput::playAndWait(SampleSource& samples, Unplayable unplayable)
{
    const int sampleRate = samples.sampleRate();
    if (samples.totalSamples() <= 0 || sampleRate <= 0)
        return true;
    const qint64 durationUs = samples.totalSamples() * 1'000'000 / sampleRate;
    QElapsedTimer sincePlay;
    sincePlay.start();

    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);

    const auto line = std::make_shared<LineFeed>(samples);
    line->clock = &sincePlay;
    line->state = LineFeed::unplayable;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull() && device.isFormatSupported(format)) {
        if (!m_thread) {
            m_thread = std::make_unique<SoundThread>(QStringLiteral("sound"));
            m_player = new TonePlayer(*m_thread);
            m_thread->adopt(m_player);
        }
        if (!m_thread->heldByServer()) {
            line->state = LineFeed::starting;
            TonePlayer* player = m_player;
            QMetaObject::invokeMethod(
                player, [player, line, device, format] { player->play(line, device, format); },
                Qt::QueuedConnection);
        }
    }

    // Never before the line's duration has passed since the sink began reading it. While the
    // sink plays, also not before the server reports the whole sound played (its position less
    // its latency, which a device with deep buffers reads well ahead of what is heard), or the
    // margin has passed; once the sink has failed, or when the sound cannot be played, only the
    // clock counts.
    const auto finished = [&] {
        if (line->state == LineFeed::starting && m_thread->heldByServer())
            line->state = LineFeed::unplayable;
        if (line->state == LineFeed::unplayable && unplayable == Unplayable::returnAtOnce)
            return true;
        const qint64 firstRead = line->firstReadNs;
        const qint64 playedUs = (sincePlay.nsecsElapsed() - std::max<qint64>(firstRead, 0)) / 1000;
        if (playedUs >= durationUs + kEndMarginMs * 1000)
            return true;
        if (playedUs < durationUs)
            return false;
        const bool playing = line->state == LineFeed::playing && !line->sinkStopped;
        return !playing || line->processedUs >= durationUs;
    };

    if (!finished()) {
        QEventLoop loop;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        poll.setInterval(kPollIntervalMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    line->letGo();
    const bool played = line->state == LineFeed::playing;
    if (m_thread && !m_thread->heldByServer()) {
        TonePlayer* player = m_player;
        QMetaObject::invokeMethod(
            player, [player] { player->stop(); }, Qt::QueuedConnection);
    }
    return played;
}

} // namespace lexovo
