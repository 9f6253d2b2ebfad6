#include "QtSoundInput.h"

#include "Failure.h"
#include "SoundThread.h"

#include <atomic>
#include <cstring>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

namespace lexovo {

namespace {

constexpr int kPollIntervalMs = 5;

} // namespace

// One recording, shared between the caller and the sound thread.
struct QtSoundInput::Recording {
    enum State { starting, recording, unplayable };
    std::atomic<int> state = starting;
    // Read and changed on the caller's thread only.
    bool delivering = true;
    Samples samples;
    Failed failed;
};

namespace {

// Where the audio source writes what it records, on the sound thread: each write becomes a block
// of floats, posted to the caller's thread.
class BlockDevice : public QIODevice {
public:
    using Deliver = std::function<void(std::vector<float>)>;

    BlockDevice(QAudioFormat::SampleFormat format, Deliver deliver)
        : m_format(format), m_deliver(std::move(deliver))
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A sample may be cut between two writes: its first bytes wait for the rest.
        m_partial.append(data, size);
        const qsizetype bytesPerSample = m_format == QAudioFormat::Float ? 4 : 2;
        const qsizetype count = m_partial.size() / bytesPerSample;
        if (count == 0)
            return size;
        std::vector<float> block(std::size_t(count), 0.0f);
        if (m_format == QAudioFormat::Float) {
            std::memcpy(block.data(), m_partial.constData(), std::size_t(count) * 4);
        } else {
            for (qsizetype i = 0; i < count; ++i) {
                std::int16_t sample;
                std::memcpy(&sample, m_partial.constData() + 2 * i, 2);
                block[std::size_t(i)] = float(sample) / 32768.0f;
            }
        }
        m_partial.remove(0, count * bytesPerSample);
        m_deliver(std::move(block));
        return size;
    }

private:
    QAudioFormat::SampleFormat m_format;
    Deliver m_deliver;
    QByteArray m_partial;
};

} // namespace

// The audio source and where it writes, on the sound thread.
class QtSoundInput::Recorder : public QObject {
public:
    explicit Recorder(SoundThread& thread) : m_thread(thread) {}
    ~Recorder() override { stop(); }

    void record(const std::shared_ptr<Recording>& recording, const QAudioDevice& device,
                const QAudioFormat& format, QObject* receiver)
    {
        stop();
        m_source = std::make_unique<QAudioSource>(device, format);
        const auto deliver = [recording, receiver](std::vector<float> block) {
            QMetaObject::invokeMethod(
                receiver,
                [recording, block = std::move(block)] {
                    if (recording->delivering && recording->samples)
                        recording->samples(block);
                },
                Qt::QueuedConnection);
        };
        m_device = std::make_unique<BlockDevice>(format.sampleFormat(), deliver);
        if (!m_thread.runStart([this] { m_source->start(m_device.get()); })) {
            // Given up while the server held the start: the caller has been told already.
            stop();
            return;
        }
        if (m_source->state() == QAudio::StoppedState) {
            recording->state = Recording::unplayable;
            return;
        }
        // A recording that stops by itself has failed: the device or the server went away.
        connect(m_source.get(), &QAudioSource::stateChanged, this,
                [recording, receiver](QAudio::State state) {
                    if (state != QAudio::StoppedState)
                        return;
                    QMetaObject::invokeMethod(
                        receiver,
                        [recording] {
                            if (!recording->delivering)
                                return;
                            recording->delivering = false;
                            if (recording->failed)
                                recording->failed(kNoAudioDevice);
                        },
                        Qt::QueuedConnection);
                });
        recording->state = Recording::recording;
    }

    void stop()
    {
        // Qt's PulseAudio source runs this thread's posted events as it is destroyed: a record()
        // queued behind this stop may run inside it. The members are let go of first, so that
        // what such a call sets up is not torn down here, and the source goes before the device
        // it writes to.
        std::unique_ptr<QAudioSource> source = std::move(m_source);
        std::unique_ptr<QIODevice> device = std::move(m_device);
        if (!source)
            return;
        source->disconnect(this);
        source->stop();
        source.reset();
    }

private:
    SoundThread& m_thread;
    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<QIODevice> m_device;
};

QtSoundInput::QtSoundInput() = default;

QtSoundInput::~QtSoundInput()
{
    stop();
    // The thread deletes the recorder once what was posted to it has run.
    m_thread.reset();
}

void QtSoundInput::start(int sampleRate, Samples samples, Failed failed)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isNull() && !device.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format))
        throw Failure(kNoAudioDevice);

    if (!m_thread) {
        m_thread = std::make_unique<SoundThread>(QStringLiteral("sound input"));
        m_recorder = new Recorder(*m_thread);
        m_thread->adopt(m_recorder);
    }
    if (m_thread->heldByServer())
        throw Failure(kNoAudioDevice);

    auto recording = std::make_shared<Recording>();
    recording->samples = std::move(samples);
    recording->failed = std::move(failed);
    Recorder* recorder = m_recorder;
    QObject* receiver = &m_receiver;
    QMetaObject::invokeMethod(
        recorder,
        [recorder, recording, device, format, receiver] {
            recorder->record(recording, device, format, receiver);
        },
        Qt::QueuedConnection);

    // Until the server has started the recording, refused it, or held it past the limit. The
    // window is repainted meanwhile; keys and clicks wait.
    const auto decided = [&] {
        return recording->state != Recording::starting || m_thread->heldByServer();
    };
    if (!decided()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(kPollIntervalMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (decided())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (recording->state != Recording::recording) {
        recording->delivering = false;
        throw Failure(kNoAudioDevice);
    }
    m_recording = std::move(recording);
}

void QtSoundInput::stop()
{
    if (!m_recording)
        return;
    m_recording->delivering = false;
    m_recording.reset();
    if (m_thread && !m_thread->heldByServer()) {
        Recorder* recorder = m_recorder;
        QMetaObject::invokeMethod(
            recorder, [recorder] { recorder->stop(); }, Qt::QueuedConnection);
    }
}

} // namespace lexovo
