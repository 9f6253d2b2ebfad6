// The real services as the window gets them: the stand-ins load the platform module on their first
// call, and the module's voice reaches the window with every word, on the window's thread.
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
        components.spvc1->setRate(0);
        const int stream = components.spvc1->speak(QStringLiteral("hello world"), SVSFlagsAsync);

        QTRY_COMPARE_WITH_TIMEOUT(words.size(), 2, 15000);
        QCOMPARE(words, (QList<QList<int>>{{stream, 0, 5}, {stream, 6, 5}}));
        QVERIFY(onWindowThread);
    }
};

QTEST_GUILESS_MAIN(RealComponentsTest)
#include "RealComponentsTest.moc"
