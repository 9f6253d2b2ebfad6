// A Morse line played for real: MorsePlayer through QtSoundOutput to the sound server's null
// sink "test", whose monitor is recorded (SinkRecording). The tones are found in the recording and
// their spacing, length and pitch compared with the line's grid, and the server's reports on the
// program's stream tell whether the program kept it fed.
#include "MorsePlayback.h"
#include "QtSoundOutput.h"
#include "SinkRecording.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace lexovo;

namespace {

constexpr int kRate = kMorseSampleRate;

struct HeardTone {
    qsizetype onset = 0; // first sample above the threshold
    qsizetype end = 0;   // one past the last sample above the threshold
    double frequency = 0;
};

// Tones are runs of sound separated by at least 100 samples (2.3 ms) of silence; the ramps cross
// zero only for a sample or two, and the tones themselves are 165 samples apart at the closest.
std::vector<HeardTone> findTones(const std::vector<std::int16_t>& pcm)
{
    constexpr int kLoud = 2000;
    constexpr int kQuiet = 300;
    constexpr int kGap = 100;
    std::vector<HeardTone> tones;
    qsizetype quietRun = kGap;
    bool awaitingOnset = false; // sound after a gap, not yet loud enough to count as a tone
    for (qsizetype n = 0; n < qsizetype(pcm.size()); ++n) {
        const int level = std::abs(int(pcm[n]));
        if (level >= kQuiet && quietRun >= kGap)
            awaitingOnset = true;
        if (level > kLoud) {
            if (awaitingOnset)
                tones.push_back({n, n + 1, 0});
            else if (!tones.empty())
                tones.back().end = n + 1;
            awaitingOnset = false;
        }
        quietRun = level >= kQuiet ? 0 : quietRun + 1;
    }
    for (HeardTone& tone : tones) {
        std::vector<double> up;
        for (qsizetype n = tone.onset + 1; n < tone.end; ++n)
            if (pcm[n - 1] < 0 && pcm[n] >= 0)
                up.push_back(double(n - 1) + double(-pcm[n - 1]) / double(pcm[n] - pcm[n - 1]));
        if (up.size() > 2)
            tone.frequency = kRate * double(up.size() - 1) / (up.back() - up.front());
    }
    return tones;
}

bool rigsRequired()
{
    return !qEnvironmentVariableIsEmpty("LEXOVO_TEST_RIGS");
}

// What the sound server tells the program about its own stream. The server sends a stream an
// underflow when it has nothing of it left to play, and Qt's PulseAudio sink reports each one on
// its debug channel, followed by "Draining" when the sound had been handed over whole (its end).
// An underflow without that, before the end, means the stream ran dry: the server played silence
// for want of the program's samples, a break any listener hears.
class StreamUnderflows {
public:
    StreamUnderflows()
    {
        const std::lock_guard lock(s_mutex);
        s_underflows = 0;
        s_ends = 0;
        QLoggingCategory::setFilterRules(QLatin1String(kCategory) + QLatin1String(".debug=true"));
        s_previous = qInstallMessageHandler(&StreamUnderflows::handle);
    }
    ~StreamUnderflows()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    StreamUnderflows(const StreamUnderflows&) = delete;
    StreamUnderflows& operator=(const StreamUnderflows&) = delete;

    int beforeTheEnd() const
    {
        const std::lock_guard lock(s_mutex);
        return s_underflows - s_ends;
    }

private:
    static constexpr char kCategory[] = "qt.multimedia.pulseaudio.output";

    // Called on the sound server's client thread as well as on the test's.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtMessageHandler previous;
        {
            const std::lock_guard lock(s_mutex);
            if (context.category && std::strcmp(context.category, kCategory) == 0) {
                if (message.startsWith(QLatin1String("Buffer underflow")))
                    ++s_underflows;
                else if (message.startsWith(QLatin1String("Draining stream at end")))
                    ++s_ends;
                return;
            }
            previous = s_previous;
        }
        if (previous)
            previous(type, context, message);
    }

    static inline std::mutex s_mutex;
    static inline QtMessageHandler s_previous = nullptr;
    static inline int s_underflows = 0;
    static inline int s_ends = 0;
};

struct GridTone {
    int onsetMs; // from the line's start
    bool dash;   // a dash is long and high, a dot short and low
};

// Where the tones heard leave the grid, or nothing when they keep it.
QString offTheGrid(const std::vector<HeardTone>& tones, const QList<GridTone>& grid)
{
    QString heard;
    for (const HeardTone& tone : tones)
        heard += QStringLiteral(" [%1 +%2 samples, %3 Hz]")
                     .arg(tone.onset)
                     .arg(tone.end - tone.onset)
                     .arg(tone.frequency, 0, 'f', 0);
    if (tones.size() != std::size_t(grid.size()))
        return QStringLiteral("%1 tones, not %2; heard:%3")
            .arg(tones.size())
            .arg(grid.size())
            .arg(heard);
    for (int i = 0; i < grid.size(); ++i) {
        const HeardTone& tone = tones[std::size_t(i)];
        if (i > 0) {
            const double intervalMs =
                double(tone.onset - tones[std::size_t(i) - 1].onset) * 1000.0 / kRate;
            const double expectedMs = grid[i].onsetMs - grid[i - 1].onsetMs;
            if (std::abs(intervalMs - expectedMs) > 2.0)
                return QStringLiteral("tone %1 came %2 ms after the one before, not %3; heard:%4")
                    .arg(i)
                    .arg(intervalMs)
                    .arg(expectedMs)
                    .arg(heard);
        }
        const double lengthMs = double(tone.end - tone.onset) * 1000.0 / kRate;
        const double expectedLengthMs = grid[i].dash ? 596.3 : 109.5;
        const double expectedHz = grid[i].dash ? 2692.0 : 1714.0;
        if (std::abs(lengthMs - expectedLengthMs) > 3.0)
            return QStringLiteral("tone %1 lasted %2 ms; heard:%3").arg(i).arg(lengthMs).arg(heard);
        if (std::abs(tone.frequency - expectedHz) > 15.0)
            return QStringLiteral("tone %1 at %2 Hz; heard:%3")
                .arg(i)
                .arg(tone.frequency)
                .arg(heard);
    }
    return {};
}

// A line is played again when the recording lost some of it although the program's stream was
// fed throughout: the sound was lost after the program handed it over, in the sound server or the
// recording, which the line's grid cannot judge. PipeWire's server misses whole cycles on a
// machine too busy for it, whoever plays (paplay as well); seen on 2 cores at a load of 4 and more.
constexpr int kAttempts = 3;

} // namespace

class MorseSinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        const bool serverUp = pactl.waitForFinished() &&
                              pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
        if (!serverUp || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
            if (rigsRequired())
                QFAIL("the sound server of the test rigs, or parec, is not there");
            QSKIP("no sound server with a null sink: run under scripts/with-test-rigs.sh");
        }
    }

    // " a m": a dot and a dash, the letter gap, the word bar, then two dashes in a row. The leading
    // word bar matters to the recording only: the server rewinds its sink to start a new sound
    // at once, and the monitor, which has already passed on the sink's silence ahead, misses the
    // first few milliseconds of what is mixed in.
    void playedLineKeepsTheGrid_data()
    {
        QTest::addColumn<int>("stallMs");
        QTest::newRow("window thread free") << 0;
        // A busy desktop can hold the window's thread up while the line plays; the sound server
        // must have enough of the line to play on meanwhile.
        QTest::newRow("window thread held 300 ms mid-line") << 300;
    }

    void playedLineKeepsTheGrid()
    {
        QFETCH(int, stallMs);
        const QString line = QStringLiteral("| .-  | --  ");
        const QList<GridTone> grid{{600, false}, {1200, true}, {3900, true}, {4500, true}};
        const int lineMs = 6300;

        QStringList spoiled;
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            StreamUnderflows underflows;
            SinkRecording recording(kRate, 20);
            START_SINK_RECORDING(recording);

            QtSoundOutput output;
            MorsePlayer player(output);
            QElapsedTimer clock;
            clock.start();
            if (stallMs > 0)
                QTimer::singleShot(2000, [stallMs] { QThread::msleep(stallMs); });
            player.play(line);
            const qint64 elapsedMs = clock.elapsed();
            QTest::qWait(500);
            recording.stop();

            QVERIFY2(elapsedMs >= lineMs,
                     qPrintable(QStringLiteral("returned after %1 ms").arg(elapsedMs)));
            const std::vector<std::int16_t> pcm(recording.samples().begin() + recording.commandAt(),
                                                recording.samples().end());
            const QString off = offTheGrid(findTones(pcm), grid);
            QVERIFY2(
                underflows.beforeTheEnd() == 0,
                qPrintable(QStringLiteral("the sound server ran out of the line %1 times "
                                          "before its end: %2")
                               .arg(underflows.beforeTheEnd())
                               .arg(off.isEmpty() ? QStringLiteral("heard on the grid") : off)));
            if (off.isEmpty())
                return;
            spoiled += QStringLiteral("attempt %1: %2").arg(attempt).arg(off);
            qWarning("the stream was fed throughout, yet the recording lost some of the line (in "
                     "the sound server or the recording): %s",
                     qPrintable(spoiled.last()));
        }
        QFAIL(qPrintable(QStringLiteral("in each of %1 attempts the recording lost some of the "
                                        "line although the stream was fed throughout:\n")
                             .arg(kAttempts) +
                         spoiled.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(MorseSinkTest)
#include "MorseSinkTest.moc"
