#include "QtSoundOutput.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

namespace lexovo {

namespace {

// How long past the line's duration, counted from the sink's first read, we wait for the sound
// server to report the end; beyond that the sound is taken as played. PulseAudio's reports of a
// stream's position, as Qt reads them, come seldom and lag the sound by up to a second and more,
// while the sound itself starts within tens of milliseconds of the first read. The margin covers
// that start and the device's own delay; PipeWire's reports end the wait sooner.
constexpr qint64 kEndMarginMs = 200;
constexpr int kPollIntervalMs = 5;
// How much of the line the sound server holds ahead of what is heard. The sink reads the line
// from the window's thread; Qt's default (about 120 ms) ran dry when that thread was held up
// on a busy machine, and the silence it left pushed every later tone off the grid. A second
// costs 88 KB and no delay: the first pull fills it at once.
constexpr int kServerBufferMs = 1000;

// The source as a sequential device the sink reads from when its buffer has room.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(SampleSource& source) : m_source(source)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (m_source.totalSamples() - m_handedOut) * 2 + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return m_handedOut >= m_source.totalSamples(); }
    // Time since the sink first read samples, or since `fallback` if it has read none yet.
    qint64 usecsPlaying(const QElapsedTimer& fallback) const
    {
        return (m_firstRead.isValid() ? m_firstRead : fallback).nsecsElapsed() / 1000;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Through an aligned buffer: the sink's own buffer may start at any byte.
        std::int16_t chunk[2048];
        qint64 copied = 0;
        while (maxSize - copied >= 2) {
            const auto wanted = std::size_t(std::min<qint64>((maxSize - copied) / 2, 2048));
            const std::size_t got = m_source.read(std::span(chunk, wanted));
            if (got == 0)
                break;
            std::memcpy(data + copied, chunk, got * 2);
            copied += qint64(got) * 2;
            m_handedOut += qint64(got);
            if (!m_firstRead.isValid())
                m_firstRead.start();
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SampleSource& m_source;
    qint64 m_handedOut = 0;
    QElapsedTimer m_firstRead;
};

} // namespace

QtSoundOutput::QtSoundOutput() = default;

QtSoundOutput::~QtSoundOutput() = default;

void QtSoundOutput::playAndWait(SampleSource& samples)
{
    const int sampleRate = samples.sampleRate();
    if (samples.totalSamples() <= 0 || sampleRate <= 0)
        return;
    const qint64 durationUs = samples.totalSamples() * 1'000'000 / sampleRate;
    QElapsedTimer sincePlay;
    sincePlay.start();

    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);

    SourceDevice source(samples);

    QAudioSink* sink = nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull() && device.isFormatSupported(format)) {
        const bool reusable = m_sink && m_sinkDevice == device.id() && m_sink->format() == format &&
                              m_sink->error() != QAudio::OpenError &&
                              m_sink->error() != QAudio::FatalError;
        if (!reusable) {
            m_sink = std::make_unique<QAudioSink>(device, format);
            m_sinkDevice = device.id();
        }
        sink = m_sink.get();
        if (!sink->isNull()) {
            sink->setBufferSize(qsizetype(sampleRate) * 2 * kServerBufferMs / 1000);
            sink->start(&source);
        }
    }

    // Never before the line's duration has passed since the sink began reading it. While the
    // sink plays, also not before the server reports the whole sound played (its position less
    // its latency, which a device with deep buffers reads well ahead of what is heard), or the
    // margin has passed; once the sink has failed, or when there was no device, only the clock
    // counts.
    const auto finished = [&] {
        const qint64 playedUs = source.usecsPlaying(sincePlay);
        if (playedUs >= durationUs + kEndMarginMs * 1000)
            return true;
        if (playedUs < durationUs)
            return false;
        const bool playing = sink && !sink->isNull() && sink->state() != QAudio::StoppedState;
        return !playing || sink->processedUSecs() >= durationUs;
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

    // The sink stays for the next line: its destructor would also run the event loop once,
    // user input included, letting clicks made during playback run inside this call.
    if (sink)
        sink->stop();
}

} // namespace lexovo
