// The windows' titles as the window manager reads them (_NET_WM_NAME, through xprop) on a real X
// server: the platform may add to the title a widget holds, so the title is read where the
// desktop shows it, with the program's own application object.
#include "Application.h"
#include "FormFixture.h"
#include "WindowLook.h"

#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <functional>

using lexovo::test::makeForm;

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// The window's _NET_WM_NAME, once the X server has it; empty when it never arrives.
QString netWmName(const QWidget& window)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QProcess xprop;
        xprop.start(q("xprop"), {q("-id"), QString::number(window.winId()), q("_NET_WM_NAME")});
        if (!xprop.waitForFinished(5000))
            return q("<xprop did not finish>");
        const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
        // _NET_WM_NAME(UTF8_STRING) = "Lexovo Toy 1.0"
        const qsizetype first = out.indexOf(u'"');
        if (first >= 0 && out.endsWith(u'"'))
            return out.mid(first + 1, out.size() - first - 2);
        QTest::qWait(20);
    }
    return {};
}

// Runs open(), which shows a modal box and returns when it is closed, and gives the box's title
// as the window manager reads it; the box is closed with its first button.
QString modalBoxTitle(const std::function<void()>& open)
{
    QString title = q("<no box>");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        title = netWmName(*box);
        box->buttons().first()->click();
    });
    poll.start(20);
    open();
    return title;
}

} // namespace

class WindowTitlesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mainWindow()
    {
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        QCOMPARE(netWmName(*f.form), q("Lexovo Toy 1.0"));
    }

    void aboutBox()
    {
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        QCOMPARE(modalBoxTitle([&] { f.run("btn17Click"); }), q("Information"));
    }

    void styleNotFoundBox()
    {
        QCOMPARE(modalBoxTitle(
                     [] { lexovo::applyVisualStyle(q("Sapphire Kamri"), q(":/no-styles-here")); }),
                 q("Error"));
    }

    void errorBox()
    {
        QCOMPARE(modalBoxTitle([] { lexovo::Application::showError(q("File access denied")); }),
                 q("Lexovo Toy 1.0"));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs(qEnvironmentVariableIsSet("LEXOVO_TEST_RIGS")
                       ? "FAIL: DISPLAY is not set\n"
                       : "SKIP: no X server (run under scripts/with-test-rigs.sh)\n",
                   stderr);
        return qEnvironmentVariableIsSet("LEXOVO_TEST_RIGS") ? 1 : 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    lexovo::Application app(argc, argv);
    WindowTitlesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTitlesTest.moc"
