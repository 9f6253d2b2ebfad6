// Copying to the desktop's clipboard under a real X server, read back by another X client
// (xclip), as a paste into another program would read it.
#include "QtClipboard.h"

#include <cstdio>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace lexovo;

namespace {

// Runs xclip while this process goes on serving the clipboard it owns; a blocking wait would
// leave xclip's request unanswered.
bool runXclip(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    const QDeadlineTimer deadline(20000);
    while (xclip.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished();
        return false;
    }
    if (output)
        *output = xclip.readAllStandardOutput();
    return xclip.exitStatus() == QProcess::NormalExit && xclip.exitCode() == 0;
}

QByteArray clipboardTargets()
{
    QByteArray targets;
    runXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
              QStringLiteral("-t"), QStringLiteral("TARGETS")},
             &targets);
    return targets;
}

} // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copiesExactText_data();
    void copiesExactText();
    void replacesOtherContent();
};

void ClipboardTest::copiesExactText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Morse line with word bars") << QStringLiteral("...  ---  ...  | .-  ");
    QTest::newRow("one character") << QStringLiteral("e");
    QTest::newRow("NATO words") << QStringLiteral("sierra oscar sierra ");
    QTest::newRow("non-ASCII text") << QString::fromUtf8("grüße ✓ 日本 𝄞");
    // Larger than one X request, so it travels in parts.
    QTest::newRow("long Morse line") << QStringLiteral("-.-.  ---  ").repeated(30000);
}

void ClipboardTest::copiesExactText()
{
    QFETCH(QString, text);
    QtClipboard clipboard;

    clipboard.setText(text);

    QByteArray pasted;
    QVERIFY(
        runXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                  QStringLiteral("-t"), QStringLiteral("UTF8_STRING")},
                 &pasted));
    QCOMPARE(QString::fromUtf8(pasted), text);
}

// Another program's picture on the clipboard makes way for the text, whole.
void ClipboardTest::replacesOtherContent()
{
    QTemporaryDir directory;
    const QString picture = directory.filePath(QStringLiteral("picture.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture, "PNG"));
    // xclip keeps serving the picture in the background until another program takes over.
    QVERIFY(
        runXclip({QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                  QStringLiteral("-t"), QStringLiteral("image/png"), picture}));
    QTRY_VERIFY(clipboardTargets().contains("image/png"));

    QtClipboard().setText(QStringLiteral("...  ---  ...  "));

    const QByteArray targets = clipboardTargets();
    QVERIFY2(!targets.contains("image/png"), targets.constData());
    QVERIFY2(targets.contains("UTF8_STRING"), targets.constData());
    QByteArray pasted;
    QVERIFY(
        runXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                 &pasted));
    QCOMPARE(pasted, QByteArray("...  ---  ...  "));
}

// Needs the X server; without it the test steps aside (exit code 77), unless the test rigs
// were promised, in which case their absence is a failure.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qEnvironmentVariableIsSet("LEXOVO_TEST_RIGS")) {
            std::fputs("FAIL: LEXOVO_TEST_RIGS is set but DISPLAY is not\n", stderr);
            return 1;
        }
        std::fputs("SKIP: needs an X server; run under scripts/with-test-rigs.sh\n", stdout);
        return 77;
    }
    QGuiApplication app(argc, argv);
    ClipboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ClipboardTest.moc"
