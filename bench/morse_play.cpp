// The Morse side of bench/morse_timing.sh.
//
//   morse_play play TEXT          encodes TEXT and plays its Morse line as "Play MORSE" does,
//                                 then prints how long playback held the thread and how long
//                                 the line lasts, in ms
//   morse_play line TEXT          prints TEXT's Morse line
//   morse_play grid TEXT          prints the onsets (ms) of the line's tones on our grid
//   morse_play unitgrid UNIT TEXT prints the onsets (ms) of TEXT's elements on cw's grid for a dot
//                                 of UNIT ms: dot 1, dash 3, gaps of 1 within a letter and 3
//                                 between letters, and a word space of 7 more after the letter
//                                 gap (10 in all; measured from cw, which sends the letter's end
//                                 and then the space)
#include "MorsePlayback.h"
#include "QtSoundOutput.h"
#include "Translation.h"

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace lexovo;

namespace {

QString morseOf(const QString& text)
{
    const std::u16string morse = translateText(text.toStdU16String()).morse;
    return QString::fromStdU16String(morse);
}

void printUnitGrid(double unitMs, const QString& line)
{
    double t = 0;
    bool wordStarted = false;
    const std::u16string text = line.toStdU16String();
    for (const std::u16string_view word : SplitWords(text)) {
        if (word == u"|") {
            if (wordStarted)
                t += 7 * unitMs; // the word space, after the letter gap already counted
            continue;
        }
        for (const char16_t element : word) {
            std::printf("%.3f\n", t);
            t += (element == u'-' ? 3 : 1) * unitMs + unitMs;
        }
        t += 2 * unitMs; // the letter gap: 3 units after the element's own 1
        wordStarted = true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: morse_play play|line|grid TEXT | unitgrid UNIT_MS TEXT\n", stderr);
        return 2;
    }
    const QString mode = args[1];
    if (mode == QStringLiteral("unitgrid") && args.size() == 4) {
        printUnitGrid(args[2].toDouble(), morseOf(args[3]));
        return 0;
    }
    const QString line = morseOf(args[2]);
    if (mode == QStringLiteral("line")) {
        std::printf("%s\n", line.toUtf8().constData());
    } else if (mode == QStringLiteral("grid")) {
        for (const MorseTone& tone : morseTimeLine(line, MorseSounds::lookUp(findWaveSound)).tones)
            std::printf("%.3f\n", double(tone.onset) * 1000.0 / kMorseSampleRate);
    } else if (mode == QStringLiteral("play")) {
        QtSoundOutput output;
        MorsePlayer player(output);
        QElapsedTimer clock;
        clock.start();
        player.play(line);
        const qint64 held = clock.elapsed();
        const auto samples = morseLineSamples(line, MorseSounds::lookUp(findWaveSound));
        std::printf("%lld %lld\n", static_cast<long long>(held),
                    static_cast<long long>(samples * 1000 / kMorseSampleRate));
    } else {
        return 2;
    }
    return 0;
}
