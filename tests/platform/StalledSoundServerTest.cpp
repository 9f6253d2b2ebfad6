// A sound server that takes streams and never starts them (the test rigs' "pipewire-stalled":
// PipeWire's PulseAudio server without its session manager). Nothing waits on it for longer than
// about two seconds: a Morse line counts as one that cannot be played, the voice fails as with no
// sound device, and the process still ends cleanly. Skipped on any other sound server.
#include <memory>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

#include "Failure.h"
#include "MorsePlayback.h"
#include "QtSoundOutput.h"
#include "TSpVoice.h"

using namespace lexovo;

Q_DECLARE_METATYPE(lexovo::Unplayable)

class StalledSoundServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qgetenv("LEXOVO_SOUND_SERVER") != "pipewire-stalled")
            QSKIP("needs the stalled sound server: LEXOVO_SOUND_SERVER=pipewire-stalled "
                  "scripts/with-test-rigs.sh");
        // The server lists its sink as usual: only a stream shows that it is stalled.
        QVERIFY(!QMediaDevices::defaultAudioOutput().isNull());
    }

    // Each row plays on a new output, whose first stream the server then holds; the bounds are
    // wide around the two seconds, and only catch a wait without end or one cut short.
    void morseLineCannotBePlayed_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Unplayable>("unplayable");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("beforeMs");
        // "e" lasts 1.8 s: the wait for the stream outlasts it.
        QTest::newRow("the window's short line: silent, for the wait")
            << QStringLiteral(".  ") << Unplayable::passInSilence << 1800 << 3500;
        QTest::newRow("the window's long line: silent, for its time")
            << QStringLiteral(".-  | -...  ") << Unplayable::passInSilence << 6900 << 8000;
        QTest::newRow("the terminal program's: told after the wait")
            << QStringLiteral(".-  | -...  ") << Unplayable::returnAtOnce << 1500 << 3500;
    }
    void morseLineCannotBePlayed()
    {
        QFETCH(QString, line);
        QFETCH(Unplayable, unplayable);
        QFETCH(int, atLeastMs);
        QFETCH(int, beforeMs);

        QtSoundOutput output;
        MorsePlayer player(output);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!player.play(line, unplayable));
        const qint64 tookMs = clock.elapsed();
        QVERIFY2(tookMs >= atLeastMs && tookMs < beforeMs,
                 qPrintable(QStringLiteral("took %1 ms").arg(tookMs)));

        // The server still holds the first stream: the next line knows by the end of the
        // first one's wait at the latest.
        clock.restart();
        QVERIFY(!player.play(QStringLiteral(".  "), Unplayable::returnAtOnce));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // One voice for the whole run, as in the program: espeak's own first look for a sound server
    // holds its rendering thread, and the library with it, for libpulse's 30 s.
    void voiceFailsAsWithNoSoundDevice()
    {
        auto voice = std::make_unique<TSpVoice>();
        QSignalSpy words(voice.get(), &SpeechVoice::Word);
        QSignalSpy failed(voice.get(), &SpeechVoice::failed);
        voice->setRate(-5);

        QElapsedTimer clock;
        clock.start();
        voice->speak(QStringLiteral("sierra oscar sierra"), SVSFlagsAsync);
        voice->speak(QStringLiteral("and more behind it"), SVSFlagsAsync);
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));

        QVERIFY(failed.wait(5000));
        const qint64 failedMs = clock.elapsed();
        QVERIFY2(failedMs >= 1500 && failedMs < 3500, qPrintable(QString::number(failedMs)));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), kNoAudioDevice);
        QVERIFY(!voice->isSpeaking());
        QCOMPARE(words.count(), 0);

        // While the server holds the stream, speaking fails at once, as with no device.
        QString message;
        try {
            voice->speak(QStringLiteral("hello"), SVSFlagsAsync);
        } catch (const Failure& failure) {
            message = failure.message();
        }
        QCOMPARE(message, kNoAudioDevice);
        QTest::qWait(300);
        QCOMPARE(failed.count(), 1);

        // And the voice ends at once, its stream and espeak's look still held.
        clock.restart();
        voice.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(StalledSoundServerTest)
#include "StalledSoundServerTest.moc"
