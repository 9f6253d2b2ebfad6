// The voice's failures as the window meets them: no voice data to connect with, no sound server
// to speak through. Runs with the sound server's address leading nowhere.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Failure.h"
#include "TSpVoice.h"

using namespace lexovo;

namespace {

// The message of the Failure the call throws, or an empty text when it throws none.
template <typename Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}

} // namespace

class TSpVoiceFailureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first: espeak-ng is loaded once per process.
    void noVoiceDataFailsEveryCallUntilTheDataIsThere()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        TSpVoice voice(data.path());
        const QString expected = QStringLiteral(
            "No such file or directory, ClassID: {96749377-3391-11D2-9EE3-00C04F797396}");

        QCOMPARE(failureOf([&] { voice.setRate(-5); }), expected);
        QCOMPARE(failureOf([&] { voice.setRate(-5); }), expected);
        QCOMPARE(failureOf([&] { voice.speak(QStringLiteral("hello"), SVSFlagsAsync); }), expected);

        // Each call tries again: once the data is there, the voice connects.
        QVERIFY(QFile::link(QStringLiteral(LEXOVO_ESPEAK_DATA),
                            data.filePath(QStringLiteral("espeak-ng-data"))));
        QCOMPARE(failureOf([&] { voice.setRate(-5); }), QString());
    }

    void noSoundServerFailsSpeakWithItsDescription()
    {
        TSpVoice voice;
        QSignalSpy words(&voice, &SpeechVoice::Word);
        // Connecting needs no sound server.
        QCOMPARE(failureOf([&] { voice.setRate(-5); }), QString());
        for (int attempt = 0; attempt < 2; ++attempt)
            QCOMPARE(failureOf([&] { voice.speak(QStringLiteral("hello world"), SVSFlagsAsync); }),
                     kNoAudioDevice);
        QTest::qWait(500);
        QCOMPARE(words.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TSpVoiceFailureTest)
#include "TSpVoiceFailureTest.moc"
