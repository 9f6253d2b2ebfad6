// The properties the program's sound streams carry, given the user's own PulseAudio settings.
#include "StreamIdentity.h"

#include <QtTest>

using namespace lexovo;

class StreamIdentityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void override_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray all = R"(application.name="Lexovo Toy" application.id="lexovo-toy" )"
                               R"(application.icon_name="lexovo-toy" media.role="a11y")";
        QTest::newRow("nothing of the user's") << QStringList() << all;
        QTest::newRow("unrelated properties")
            << QStringList{QStringLiteral("PULSE_PROP=media.software=x")} << all;
        QTest::newRow("the user's override keeps the last word")
            << QStringList{QStringLiteral("PULSE_PROP_OVERRIDE=media.role=music")}
            << QByteArray(R"(application.name="Lexovo Toy" application.id="lexovo-toy" )"
                          R"(application.icon_name="lexovo-toy" media.role=music)");
        QTest::newRow("a name set by the user in PULSE_PROP")
            << QStringList{QStringLiteral("PULSE_PROP=x=1 application.name='Mine'")}
            << QByteArray(R"(application.id="lexovo-toy" application.icon_name="lexovo-toy" )"
                          R"(media.role="a11y")");
        QTest::newRow("one property by its own variable")
            << QStringList{QStringLiteral("PULSE_PROP_OVERRIDE_application.icon_name=mine"),
                           QStringLiteral("PULSE_PROP_media.role=game")}
            << QByteArray(R"(application.name="Lexovo Toy" application.id="lexovo-toy")");
        QTest::newRow("a key inside another is not that key")
            << QStringList{QStringLiteral("PULSE_PROP=xapplication.name=y")} << all;
    }

    void override()
    {
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, expected);
        QProcessEnvironment env;
        for (const QString& entry : environment) {
            const qsizetype eq = entry.indexOf(u'=');
            env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        QCOMPARE(streamIdentityOverride(env), expected);
    }
};

QTEST_GUILESS_MAIN(StreamIdentityTest)
#include "StreamIdentityTest.moc"
