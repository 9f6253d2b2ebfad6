// Where the hand-off file lands, seen from outside: the program's hand-off (HandOffProbe) is
// copied into the layouts a user meets — an installation (program in bin/, its platform module in
// the installation's private library folder), a folder the user copied the program and module to,
// and such a folder that the user may not write — and run there with the user's cache settings.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString moduleName = QStringLiteral("lexovo-toy-platform.so");

bool touch(const QString& path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly);
}

QStringList entries(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

const passwd* nobody()
{
    return ::getpwnam("nobody");
}

} // namespace

class HandOffPlaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handOffPlace_data();
    void handOffPlace();
};

void HandOffPlaceTest::handOffPlace_data()
{
    // Where the module lies, whether the program's folder may be written, how XDG_CACHE_HOME is
    // set ("absolute", "relative" or unset), and where Temp.txt must land, relative to the
    // scratch root; the created cache folders must be private to the user.
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<QString>("cacheSetting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installed, cache folder set") << "installed" << true << "absolute"
                                                 << "cache/lexovo-toy/Temp.txt";
    QTest::newRow("installed, cache folder unset") << "installed" << true << ""
                                                   << "home/.cache/lexovo-toy/Temp.txt";
    QTest::newRow("installed, relative cache folder ignored") << "installed" << true << "relative"
                                                              << "home/.cache/lexovo-toy/Temp.txt";
    QTest::newRow("copied with its module") << "beside" << true << "absolute"
                                            << "usr/bin/Temp.txt";
    QTest::newRow("copied folder installed-looking, module beside") << "both" << true << "absolute"
                                                                    << "usr/bin/Temp.txt";
    QTest::newRow("copied folder not writable") << "beside" << false << "absolute"
                                                << "cache/lexovo-toy/Temp.txt";
}

void HandOffPlaceTest::handOffPlace()
{
    QFETCH(QString, module);
    QFETCH(bool, folderWritable);
    QFETCH(QString, cacheSetting);
    QFETCH(QString, expected);
    const bool asRoot = ::geteuid() == 0;
    if (!folderWritable && asRoot && !nobody())
        QSKIP("no user 'nobody' to run the probe as an ordinary user");

    QTemporaryDir scratch;
    const QString root = scratch.path();
    const QString bin = root + QStringLiteral("/usr/bin");
    const QString program = bin + QStringLiteral("/HandOffProbe");
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(root + QStringLiteral("/home")));
    QVERIFY(QFile::copy(QStringLiteral(LEXOVO_HANDOFF_PROBE), program));
    if (module != QStringLiteral("beside"))
        QVERIFY(touch(QDir::cleanPath(bin + u'/' + QStringLiteral(LEXOVO_INSTALLED_MODULE_FOLDER) +
                                      u'/' + moduleName)));
    if (module != QStringLiteral("installed"))
        QVERIFY(touch(bin + u'/' + moduleName));
    const QStringList binBefore = entries(bin);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    if (cacheSetting == QStringLiteral("absolute"))
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    else if (cacheSetting == QStringLiteral("relative"))
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("cache"));

    QString command = program;
    QStringList arguments{QStringLiteral("sos")};
    if (!folderWritable) {
        // Root may write anywhere: the probe runs as an ordinary user that owns only its home
        // and cache folders.
        QVERIFY(QFile::setPermissions(bin, QFileDevice::Permissions(0x5555)));
        if (asRoot) {
            QVERIFY(QFile::setPermissions(root, QFileDevice::Permissions(0x7755)));
            QVERIFY(QDir().mkpath(root + QStringLiteral("/cache")));
            for (const char* owned : {"/home", "/cache"})
                QCOMPARE(::chown(QFile::encodeName(root + QLatin1String(owned)).constData(),
                                 nobody()->pw_uid, nobody()->pw_gid),
                         0);
            arguments.prepend(program);
            arguments = QStringList{QStringLiteral("--reuid=%1").arg(nobody()->pw_uid),
                                    QStringLiteral("--regid=%1").arg(nobody()->pw_gid),
                                    QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                        arguments;
            command = QStringLiteral("setpriv");
        }
    }

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setWorkingDirectory(root);
    probe.start(command, arguments);
    QVERIFY(probe.waitForFinished(30000));
    const QByteArray output = probe.readAllStandardOutput();
    QFile::setPermissions(bin, QFileDevice::Permissions(0x7755));
    QVERIFY2(probe.exitCode() == 0, output.constData());

    const QString path = root + u'/' + expected;
    QCOMPARE(QFile::decodeName(output), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("sos\r\n"));
    if (!expected.startsWith(QStringLiteral("usr/bin/"))) {
        QCOMPARE(entries(bin), binBefore);
        // Every cache folder the program created is private to the user.
        const QString folder = QFileInfo(path).path();
        QCOMPARE(modeOf(folder), mode_t(0700));
        if (cacheSetting != QStringLiteral("absolute"))
            QCOMPARE(modeOf(QFileInfo(folder).path()), mode_t(0700));
    }
}

QTEST_GUILESS_MAIN(HandOffPlaceTest)
#include "HandOffPlaceTest.moc"
