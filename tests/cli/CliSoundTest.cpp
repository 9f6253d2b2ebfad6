// lexovo against the window's own code where the two must agree sample for sample or letter for
// letter: the WAVE file it writes, and the lower case the fields give what reaches them.
#include "MorsePlayback.h"
#include "MorseSamples.h"
#include "RunProgram.h"
#include "Utf8.h"

#include <cstring>
#include <vector>

#include <QtTest>

using namespace lexovo;

namespace {

const std::string kLexovo = LEXOVO_PROGRAM;

std::uint32_t le(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// Where tones begin in a recording: a sample that ends a silence of at least eight samples
// (or the start) and is followed by sound. Each tone's first sample is 0, its second not.
std::vector<std::int64_t> onsets(const std::vector<std::int16_t>& pcm)
{
    std::vector<std::int64_t> found;
    std::int64_t silent = 8;
    for (std::size_t i = 0; i + 1 < pcm.size(); ++i) {
        if (pcm[i] == 0 && pcm[i + 1] != 0 && silent >= 8)
            found.push_back(std::int64_t(i));
        silent = pcm[i] == 0 ? silent + 1 : 0;
    }
    return found;
}

} // namespace

class CliSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The WAVE file: the canonical 44-byte header for 44100 Hz mono 16-bit PCM, and after it
    // exactly the samples the window plays, its tones starting on the 600/300 ms grid.
    void waveFileHoldsTheWindowsSamples_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<qint64>>("gridOnsets"); // in samples
        const qint64 slot = 26460, bar = 13230;
        QTest::newRow("dot") << QStringLiteral(".") << QList<qint64>{0};
        QTest::newRow("dash") << QStringLiteral("-") << QList<qint64>{0};
        QTest::newRow("sos") << QStringLiteral("...  ---  ...  ")
                             << QList<qint64>{0,        slot,      2 * slot,  5 * slot, 6 * slot,
                                              7 * slot, 10 * slot, 11 * slot, 12 * slot};
        QTest::newRow("wordBar") << QStringLiteral(".-  | -...  ") << QList<qint64>{0,
                                                                                    slot,
                                                                                    5 * slot + bar,
                                                                                    6 * slot + bar,
                                                                                    7 * slot + bar,
                                                                                    8 * slot + bar};
        QTest::newRow("othersTakeNoTime")
            << QStringLiteral("x.y|.") << QList<qint64>{0, slot + bar};
        QTest::newRow("silenceOnly") << QStringLiteral(" |") << QList<qint64>{};
    }
    void waveFileHoldsTheWindowsSamples()
    {
        QFETCH(QString, line);
        QFETCH(QList<qint64>, gridOnsets);
        const ProgramRun run =
            runProgram(kLexovo, {"play", "--wav", "-", "--", line.toStdString()});
        QCOMPARE(run.exitStatus, 0);
        QCOMPARE(QString::fromStdString(run.err), QString());
        const std::string& wav = run.out;
        QVERIFY(wav.size() >= 44);

        MorseSampleSource source(line, MorseSounds::lookUp(findWaveSound));
        std::vector<std::int16_t> expected(std::size_t(source.totalSamples()));
        QCOMPARE(source.read(expected), expected.size());

        const std::uint32_t dataBytes = std::uint32_t(expected.size() * 2);
        QCOMPARE(wav.substr(0, 4), std::string("RIFF"));
        QCOMPARE(le(wav, 4, 4), 36 + dataBytes);
        QCOMPARE(wav.substr(8, 8), std::string("WAVEfmt "));
        QCOMPARE(le(wav, 16, 4), 16u);    // format chunk size
        QCOMPARE(le(wav, 20, 2), 1u);     // PCM
        QCOMPARE(le(wav, 22, 2), 1u);     // mono
        QCOMPARE(le(wav, 24, 4), 44100u); // sample rate
        QCOMPARE(le(wav, 28, 4), 88200u); // byte rate
        QCOMPARE(le(wav, 32, 2), 2u);     // block align
        QCOMPARE(le(wav, 34, 2), 16u);    // bits per sample
        QCOMPARE(wav.substr(36, 4), std::string("data"));
        QCOMPARE(le(wav, 40, 4), dataBytes);
        QCOMPARE(wav.size(), 44 + std::size_t(dataBytes));

        std::vector<std::int16_t> written(expected.size());
        std::memcpy(written.data(), wav.data() + 44, dataBytes);
        QVERIFY(written == expected);
        const std::vector<std::int64_t> found = onsets(written);
        QCOMPARE(QList<qint64>(found.begin(), found.end()), gridOnsets);
        QList<qint64> timeLine;
        for (const MorseTone& tone : morseTimeLine(line, MorseSounds::lookUp(findWaveSound)).tones)
            timeLine << tone.onset;
        QCOMPARE(timeLine, gridOnsets);
    }

    // Lines from standard input follow one another on the grid; a file gets the same bytes.
    void waveFileOfSeveralLines()
    {
        const ProgramRun piped = runProgram(kLexovo, {"play", "--wav", "-"}, ".\n-\n");
        MorseSampleSource dot(QStringLiteral("."), MorseSounds::lookUp(findWaveSound));
        MorseSampleSource dash(QStringLiteral("-"), MorseSounds::lookUp(findWaveSound));
        QCOMPARE(piped.out.size(),
                 std::size_t(44 + 2 * (dot.totalSamples() + dash.totalSamples())));
        const std::vector<std::int16_t> pcm = [&] {
            std::vector<std::int16_t> all((piped.out.size() - 44) / 2);
            std::memcpy(all.data(), piped.out.data() + 44, all.size() * 2);
            return all;
        }();
        QCOMPARE(onsets(pcm), (std::vector<std::int64_t>{0, dot.totalSamples()}));

        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("tones.wav")).toStdString();
        const ProgramRun toFile = runProgram(kLexovo, {"play", "--wav", path}, ".\n-\n");
        QCOMPARE(toFile.exitStatus, 0);
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().toStdString() == piped.out);
    }

    // The terminal program lower-cases as the fields do (QString::toLower), for every code point.
    void lowerCaseIsTheFieldsLowerCase()
    {
        int differences = 0;
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            std::u16string ours;
            cli::appendLowerCase(c, ours);
            const QString theirs = QString::fromUcs4(&c, 1).toLower();
            if (c == 0xFEFF)
                continue; // QString::fromUcs4 takes a leading U+FEFF as a byte order mark
            if (QStringView(ours) != theirs && ++differences <= 10)
                qWarning("U+%04X lowers differently", unsigned(c));
        }
        QCOMPARE(differences, 0);
    }
};

QTEST_GUILESS_MAIN(CliSoundTest)
#include "CliSoundTest.moc"
