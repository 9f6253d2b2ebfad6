#pragma once

// Records what the test sound server plays (the null sink "test", through its monitor) and keeps,
// for every piece of sound, the time it arrived on the test's clock, so that sounds in the
// recording can be set against events the test saw on the same clock.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

inline constexpr int RecordingRate = 22050;

// Whether the test sound server is there; tests that need it skip without the rigs and fail
// under them.
inline bool soundRigPresent()
{
    return !QMediaDevices::defaultAudioOutput().isNull() &&
           !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty();
}

#define REQUIRE_SOUND_RIG()                                                                        \
    do {                                                                                           \
        if (!soundRigPresent()) {                                                                  \
            if (qEnvironmentVariableIsSet("LEXOVO_TEST_RIGS"))                                     \
                QFAIL("the test sound server (PulseAudio with the null sink) is missing");         \
            QSKIP("needs a sound server with a null sink: run under scripts/with-test-rigs.sh");   \
        }                                                                                          \
    } while (false)

class SpeechRecording {
public:
    explicit SpeechRecording(const QElapsedTimer& clock) : m_clock(clock)
    {
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, &m_parec,
                         [this] { collect(); });
    }
    ~SpeechRecording() { stop(); }

    // Starts recording and waits until sound data flows (the server drops the first moments).
    bool start()
    {
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=test.monitor"), QStringLiteral("--format=s16le"),
                       QStringLiteral("--rate=%1").arg(RecordingRate),
                       QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
        if (!m_parec.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] { return m_samples.size() > RecordingRate / 5; }, 5000);
    }

    void stop()
    {
        if (m_parec.state() == QProcess::NotRunning)
            return;
        collect();
        m_parec.terminate();
        m_parec.waitForFinished(3000);
    }

    const std::vector<std::int16_t>& samples() const { return m_samples; }

    // The test clock's time, in ms, when the sample was played.
    double timeOfSample(std::int64_t index) const
    {
        for (const Arrival& arrival : m_arrivals)
            if (arrival.total > index)
                return arrival.ms - double(arrival.total - index) * 1000.0 / RecordingRate;
        return -1;
    }

    // The first sample from `from` on where a 10 ms stretch of sound is louder than threshold.
    std::int64_t onset(std::int64_t from, double threshold) const
    {
        return onsetIn(m_samples, from, threshold);
    }

    static std::int64_t onsetIn(const std::vector<std::int16_t>& samples, std::int64_t from,
                                double threshold)
    {
        const std::int64_t window = RecordingRate / 100;
        for (std::int64_t at = std::max<std::int64_t>(from, 0);
             at + window <= std::int64_t(samples.size()); at += window / 2)
            if (rmsOf(samples, at, at + window) > threshold) {
                // From the loud stretch back to its first clearly audible sample.
                std::int64_t first = at;
                while (first < at + window && std::abs(samples[std::size_t(first)]) < threshold)
                    ++first;
                return first;
            }
        return -1;
    }

    static double rmsOf(const std::vector<std::int16_t>& samples, std::int64_t from,
                        std::int64_t to)
    {
        double sum = 0;
        for (std::int64_t i = from; i < to; ++i)
            sum += double(samples[std::size_t(i)]) * samples[std::size_t(i)];
        return to > from ? std::sqrt(sum / double(to - from)) : 0;
    }

private:
    struct Arrival {
        double ms;
        std::int64_t total; // samples recorded up to and including this piece
    };

    void collect()
    {
        m_pending += m_parec.readAllStandardOutput();
        const qsizetype whole = m_pending.size() / 2 * 2;
        if (whole == 0)
            return;
        const std::size_t before = m_samples.size();
        m_samples.resize(before + std::size_t(whole / 2));
        std::memcpy(m_samples.data() + before, m_pending.constData(), std::size_t(whole));
        m_pending.remove(0, whole);
        m_arrivals.push_back(
            {double(m_clock.nsecsElapsed()) / 1e6, std::int64_t(m_samples.size())});
    }

    const QElapsedTimer& m_clock;
    QProcess m_parec;
    QByteArray m_pending;
    std::vector<std::int16_t> m_samples;
    std::vector<Arrival> m_arrivals;
};
