// The two embedded tones, "Dot" and "Line", as the program finds them among its resources:
// their WAVE headers byte for byte, and the sound in them (pitch, level, triangle shape, start,
// end).
#include "MorsePlayback.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QtTest>

using namespace lexovo;

namespace {

void putLe(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

std::vector<int> samplesOf(const QByteArray& image)
{
    std::vector<int> samples;
    for (qsizetype at = 44; at + 1 < image.size(); at += 2) {
        std::int16_t s;
        std::memcpy(&s, image.constData() + at, 2);
        samples.push_back(s);
    }
    return samples;
}

// Positions (fractional) where the wave crosses zero going up.
std::vector<double> risingZeroCrossings(const std::vector<int>& s, std::size_t from, std::size_t to)
{
    std::vector<double> crossings;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to; ++n)
        if (s[n - 1] < 0 && s[n] >= 0)
            crossings.push_back(double(n - 1) + double(-s[n - 1]) / double(s[n] - s[n - 1]));
    return crossings;
}

int peakIn(const std::vector<int>& s, std::size_t from, std::size_t to)
{
    int peak = 0;
    for (std::size_t n = from; n < to; ++n)
        peak = std::max(peak, std::abs(s[n]));
    return peak;
}

} // namespace

class ToneImagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerIsCanonical_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("riffSize");
        QTest::addColumn<int>("dataSize");
        QTest::newRow("Dot") << QStringLiteral("Dot") << 9702 << 9694 << 9658;
        QTest::newRow("Line") << QStringLiteral("Line") << 52634 << 52626 << 52590;
    }

    void headerIsCanonical()
    {
        QFETCH(QString, name);
        QFETCH(int, fileSize);
        QFETCH(int, riffSize);
        QFETCH(int, dataSize);

        const QByteArray image = findWaveSound(name);
        QCOMPARE(image.size(), fileSize);

        QByteArray header("RIFF");
        putLe(header, riffSize, 4);
        header.append("WAVEfmt ");
        putLe(header, 16, 4);    // format chunk size
        putLe(header, 1, 2);     // PCM
        putLe(header, 1, 2);     // mono
        putLe(header, 44100, 4); // sample rate
        putLe(header, 88200, 4); // byte rate
        putLe(header, 2, 2);     // block align
        putLe(header, 16, 2);    // bits per sample
        header.append("data");
        putLe(header, dataSize, 4);
        QCOMPARE(image.left(44).toHex(' '), header.toHex(' '));
    }

    // Resource names and types are matched without regard to case; anything else finds nothing.
    void lookupIgnoresCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected"); // which sound, or empty for none
        QTest::newRow("as named") << QStringLiteral("Dot") << QStringLiteral("WAVE")
                                  << QStringLiteral("Dot");
        QTest::newRow("lower case")
            << QStringLiteral("line") << QStringLiteral("wave") << QStringLiteral("Line");
        QTest::newRow("mixed case")
            << QStringLiteral("dOT") << QStringLiteral("Wave") << QStringLiteral("Dot");
        QTest::newRow("upper case")
            << QStringLiteral("LINE") << QStringLiteral("WAVE") << QStringLiteral("Line");
        QTest::newRow("unknown name")
            << QStringLiteral("Dash") << QStringLiteral("WAVE") << QString();
        QTest::newRow("other type") << QStringLiteral("Dot") << QStringLiteral("ICON") << QString();
        QTest::newRow("name with extension")
            << QStringLiteral("Dot.wav") << QStringLiteral("WAVE") << QString();
        QTest::newRow("empty name") << QString() << QStringLiteral("WAVE") << QString();
    }

    void lookupIgnoresCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, expected);

        const QByteArray found = findResource(name, type);
        if (expected.isEmpty()) {
            QVERIFY(found.isEmpty());
            return;
        }
        const int expectedSize = expected == QStringLiteral("Dot") ? 9702 : 52634;
        QCOMPARE(found.size(), expectedSize);
        QCOMPARE(found, findWaveSound(expected));
    }

    void soundShape_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("slope");
        QTest::addColumn<QList<int>>("firstSamples");
        QTest::addColumn<int>("fadeSamples");

        QTest::newRow("Dot") << QStringLiteral("Dot") << 1714.0 << 3584.0
                             << QList<int>{0,     3327,  6914,  10494, 14082, 17662, 21249,
                                           21248, 17664, 14080, 10495, 6914,  3325,  -253}
                             << 50;
        QTest::newRow("Line") << QStringLiteral("Line") << 2692.0 << 5632.0
                              << QList<int>{0,    5375, 11010, 16637, 22276,  18172,  12546,
                                            6912, 1279, -4350, -9985, -15617, -21246, -19201}
                              << 240;
    }

    void soundShape()
    {
        QFETCH(QString, name);
        QFETCH(double, frequency);
        QFETCH(double, slope);
        QFETCH(QList<int>, firstSamples);
        QFETCH(int, fadeSamples);

        const std::vector<int> s = samplesOf(findWaveSound(name));
        QVERIFY(s.size() > std::size_t(fadeSamples) * 4);
        const std::size_t fadeStart = s.size() - fadeSamples;

        // Pitch, from the rising zero crossings of the steady part.
        const std::vector<double> up = risingZeroCrossings(s, 0, fadeStart);
        QVERIFY(up.size() > 10);
        const double measured = 44100.0 * double(up.size() - 1) / (up.back() - up.front());
        QVERIFY2(std::abs(measured - frequency) < frequency * 0.003,
                 qPrintable(QStringLiteral("measured %1 Hz").arg(measured)));

        // Level: about 70 percent of full scale, never above 23044; every crest is sampled
        // somewhere on its ramps, so none falls far below the peak.
        QVERIFY(peakIn(s, 0, s.size()) <= 23044);
        QVERIFY(peakIn(s, 0, fadeStart) >= 22500);
        for (std::size_t i = 0; i + 1 < up.size(); ++i) {
            const std::size_t from = std::size_t(up[i]) + 1;
            const std::size_t to = std::size_t(up[i + 1]) + 1;
            QVERIFY2(peakIn(s, from, to) >= 19700, qPrintable(QStringLiteral("cycle %1").arg(i)));
        }

        // Triangle: straight ramps, so nearly every step is the ramp's slope, up or down; only the
        // steps across a crest are shorter, and none is longer.
        int onSlope = 0;
        for (std::size_t n = 1; n < fadeStart; ++n) {
            const double step = std::abs(s[n] - s[n - 1]);
            QVERIFY2(step <= slope * 1.01, qPrintable(QStringLiteral("step at %1").arg(n)));
            onSlope += std::abs(step - slope) < slope * 0.01;
        }
        const double crestsPerSample = 2.0 * frequency / 44100.0;
        QVERIFY(onSlope >= int((1.0 - crestsPerSample) * double(fadeStart - 1)) - 2);

        // Start: from 0, rising, the shape of the first samples.
        QCOMPARE(s[0], 0);
        QVERIFY(s[1] > 0);
        for (int n = 0; n < firstSamples.size(); ++n)
            QVERIFY2(std::abs(s[n] - firstSamples[n]) <= 100,
                     qPrintable(QStringLiteral("sample %1 is %2").arg(n).arg(s[n])));

        // End: full level until the fade, then near silence.
        QVERIFY(peakIn(s, fadeStart - 40, fadeStart) >= 19700);
        QVERIFY(peakIn(s, s.size() - fadeSamples / 5, s.size()) < 23040 / 4);
        QVERIFY(peakIn(s, s.size() - 4, s.size()) <= 520);
    }

    // The dot dies away to near silence; the dash falls linearly to exactly 0.
    void dashFadesLinearlyToZero()
    {
        const std::vector<int> s = samplesOf(findWaveSound(QStringLiteral("Line")));
        QCOMPARE(s.back(), 0);
        const std::size_t fadeStart = s.size() - 240;
        for (int block = 0; block < 6; ++block) {
            const std::size_t from = fadeStart + block * 40;
            // A linear fade bounds each block's crest between its envelope at both ends.
            const double atStart = 1.0 - block * 40.0 / 240.0;
            const double atEnd = 1.0 - (block + 1) * 40.0 / 240.0;
            const int peak = peakIn(s, from, from + 40);
            QVERIFY2(peak <= atStart * 23044.0 + 1.0 && peak >= atEnd * 19700.0,
                     qPrintable(QStringLiteral("block %1 peaks at %2").arg(block).arg(peak)));
        }
    }
};

QTEST_GUILESS_MAIN(ToneImagesTest)
#include "ToneImagesTest.moc"
