// The real services as the window gets them: the stand-ins load the platform module on their first
// call, and the module's voice reaches the window with every word, on the window's thread, and
// says whether it is speaking.
#include <QList>
#include <QTest>
#include <QThread>

#include "Components.h"
#include "SpeechRecording.h"

using namespace lexovo;

class RealComponentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void voiceFromTheModuleSendsEveryWord()
    {
        REQUIRE_SOUND_RIG();
        Components components = realComponents();
        QList<QList<int>> words;
        bool onWindowThread = true;
        connect(components.spvc1.get(), &SpeechVoice::Word, this,
                [&](int stream, int position, int length) {
                    words.append({stream, position, length});
                    onWindowThread = onWindowThread && QThread::currentThread() == thread();
                });
        QVERIFY(!components.spvc1->isSpeaking());
        components.spvc1->setRate(0);
        const int stream = components.spvc1->speak(QStringLiteral("hello world"), SVSFlagsAsync);
        // The module's voice tells whether it is speaking through the stand-in, from the request
        // to the end of its sound.
        QVERIFY(components.spvc1->isSpeaking());

        QTRY_COMPARE_WITH_TIMEOUT(words.size(), 2, 15000);
        QCOMPARE(words, (QList<QList<int>>{{stream, 0, 5}, {stream, 6, 5}}));
        QVERIFY(onWindowThread);
        QTRY_VERIFY_WITH_TIMEOUT(!components.spvc1->isSpeaking(), 15000);
    }
};

QTEST_GUILESS_MAIN(RealComponentsTest)
#include "RealComponentsTest.moc"
