// Launching when the desktop has no usable plain-text editor: the launch fails silently and the
// launcher stays idle. GIO reads the MIME defaults once per process, so each case is its own
// test run, chosen by LEXOVO_TEST_EDITOR: "none" registers nothing at all, "unstartable" an
// editor whose program exists but cannot be run.
#include <gio/gio.h>

#include "TRzLauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lexovo;

namespace {

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class LauncherFailureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void failsSilently();

private:
    QTemporaryDir m_root;
    QString m_editor;
};

void LauncherFailureTest::initTestCase()
{
    const QByteArray kind = qgetenv("LEXOVO_TEST_EDITOR");
    QVERIFY2(kind == "none" || kind == "unstartable", "LEXOVO_TEST_EDITOR must be set");
    const QString dataHome = m_root.filePath(QStringLiteral("data"));
    const QString configHome = m_root.filePath(QStringLiteral("config"));
    const QString empty = m_root.filePath(QStringLiteral("empty"));
    for (const QString& dir : {dataHome + QStringLiteral("/applications"), configHome, empty})
        QVERIFY(QDir().mkpath(dir));

    if (kind == "unstartable") {
        // Executable, so GIO accepts the entry, but its interpreter does not exist.
        m_editor = m_root.filePath(QStringLiteral("broken-editor"));
        QVERIFY(writeFileBytes(m_editor, "#!/nonexistent/interpreter\n"));
        QVERIFY(QFile::setPermissions(m_editor, QFileDevice::Permissions(0x7755)));
        QVERIFY(writeFileBytes(dataHome + QStringLiteral("/applications/broken.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Broken editor\n"
                               "Exec=" +
                                   QFile::encodeName(m_editor) + " %f\nMimeType=text/plain;\n"));
        QVERIFY(writeFileBytes(configHome + QStringLiteral("/mimeapps.list"),
                               "[Default Applications]\ntext/plain=broken.desktop\n"));
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(empty));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(empty));

    // The case is what it claims to be: GIO finds the broken editor, or nothing.
    GAppInfo* found = g_app_info_get_default_for_type("text/plain", FALSE);
    QCOMPARE(found != nullptr, kind == "unstartable");
    if (found)
        g_object_unref(found);
}

void LauncherFailureTest::failsSilently()
{
    const QString path = m_root.filePath(QStringLiteral("Temp.txt"));
    QVERIFY(writeFileBytes(path, "sos\r\n"));
    TRzLauncher launcher;

    // Twice: a failed launch leaves the launcher idle, ready to try again. GIO starts programs
    // through its own small launcher, which runs and then fails to run the broken editor, so
    // that case ends a moment after the start instead of at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        launcher.launch(QStringLiteral("Notepad"), path);
        QTRY_VERIFY(!launcher.isWatching());
    }
}

QTEST_GUILESS_MAIN(LauncherFailureTest)
#include "LauncherFailureTest.moc"
