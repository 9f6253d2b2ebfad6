#include "QtSoundOutput.h"

#include <memory>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

namespace lexovo {

namespace {

// How long past the rendering's duration we wait for the sound server to report the end, for
// its start-up latency; beyond that the sound is taken as played.
constexpr qint64 kEndMarginMs = 1000;
constexpr int kPollIntervalMs = 5;

} // namespace

void QtSoundOutput::playAndWait(std::span<const std::int16_t> samples, int sampleRate)
{
    if (samples.empty() || sampleRate <= 0)
        return;
    const qint64 durationUs = qint64(samples.size()) * 1'000'000 / sampleRate;
    const QDeadlineTimer lineEnd(std::chrono::microseconds(durationUs), Qt::PreciseTimer);
    const QDeadlineTimer giveUp(std::chrono::microseconds(durationUs) +
                                    std::chrono::milliseconds(kEndMarginMs),
                                Qt::PreciseTimer);

    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);

    QBuffer source;
    source.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(samples.data()),
                                           qsizetype(samples.size_bytes())));
    source.open(QIODevice::ReadOnly);

    std::unique_ptr<QAudioSink> sink;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull() && device.isFormatSupported(format)) {
        sink = std::make_unique<QAudioSink>(device, format);
        if (!sink->isNull())
            sink->start(&source);
    }

    // Never before the rendering's duration has passed. While the sink plays, also not before
    // the server reports the whole rendering played (its position less its latency, which a
    // device with deep buffers reads well ahead of what is heard); once the sink has failed, or
    // when there was no device, only the clock counts.
    const auto finished = [&] {
        if (giveUp.hasExpired())
            return true;
        if (!lineEnd.hasExpired())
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

    if (sink) {
        sink->stop();
        // The sink's destructor runs the event loop once, user input included; deleting it later
        // from the main loop keeps clicks made during playback from running inside this call.
        sink.release()->deleteLater();
    }
}

} // namespace lexovo
