// Writes a Morse recording for the listening benchmark (bench/listen_bench.py): random words,
// keyed by the program's keyer at a speed, pitch and level, with a sender's jitter and white
// noise at a signal-to-noise ratio in 2500 Hz if asked (the level lowered so that the noise is
// not clipped), as a 16-bit WAVE file; the text it sounds is printed on standard output. The
// samples are made as they are written.
//
//   morse_recording OUT.wav [--wpm N] [--farnsworth M] [--pitch HZ] [--rate HZ] [--level DBFS]
//                   [--snr DB] [--jitter FRACTION] [--words N | --minutes M] [--seed S]

#include "Keyer.h"
#include "TestSignal.h"
#include "Translation.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace lexovo;
using namespace lexovo::morse;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: %s OUT.wav [--wpm N] [--farnsworth M] [--pitch HZ] [--rate HZ] "
            "[--level DBFS] [--snr DB] [--jitter F] [--words N | --minutes M] [--seed S]\n",
            argv[0]);
        return 2;
    }
    double wpm = 20, farnsworth = 0, pitch = 700, level = -6, snr = NAN, jitter = 0, minutes = 0;
    int rate = 22050, words = 60;
    unsigned seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (option == "--wpm")
            wpm = value;
        else if (option == "--farnsworth")
            farnsworth = value;
        else if (option == "--pitch")
            pitch = value;
        else if (option == "--rate")
            rate = int(value);
        else if (option == "--level")
            level = value;
        else if (option == "--snr")
            snr = value;
        else if (option == "--jitter")
            jitter = value;
        else if (option == "--words")
            words = int(value);
        else if (option == "--minutes")
            minutes = value;
        else if (option == "--seed")
            seed = unsigned(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // Enough words for the minutes asked: "paris " is 50 dots, a random word of 2 to 6 letters a
    // little longer.
    const double overall = farnsworth > 0 ? farnsworth : wpm;
    if (minutes > 0)
        words = int(minutes * overall * 0.9);
    const std::string text = randomText(words, seed);
    std::u16string morse16;
    appendRendering(std::u16string(text.begin(), text.end()), CodeField::morse, morse16);
    // Noise much louder than the tone would be clipped by the 16-bit file, which changes it: the
    // level is lowered until the noise's peaks (four times its root-mean-square) fit.
    if (!std::isnan(snr)) {
        const double peak = std::pow(10.0, level / 20) + 4 * noiseRmsFor(level, snr, rate);
        if (peak > 0.95)
            level -= 20 * std::log10(peak / 0.95);
    }
    std::unique_ptr<KeyingSource> keying = std::make_unique<MorseKeying>(
        std::string(morse16.begin(), morse16.end()), MorseSpeed{wpm, farnsworth});
    if (jitter > 0)
        keying = std::make_unique<JitteredKeying>(std::move(keying), jitter, seed + 1);
    std::vector<std::unique_ptr<SampleSource>> parts;
    parts.push_back(std::make_unique<Silence>(rate, rate / 2));
    parts.push_back(std::make_unique<Keyer>(std::move(keying), ToneShape{pitch, 5, level, rate}));
    parts.push_back(std::make_unique<Silence>(rate, rate / 2));
    std::unique_ptr<SampleSource> sound = std::make_unique<Sequence>(std::move(parts));
    if (!std::isnan(snr))
        sound =
            std::make_unique<WithNoise>(std::move(sound), noiseRmsFor(level, snr, rate), seed + 2);

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    // Clipped to full scale, as a 16-bit file must be.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> block(1 << 16);
    while (const std::size_t n = sound->read(block))
        sf_writef_float(file, block.data(), sf_count_t(n));
    sf_close(file);
    std::printf("%s\n", text.c_str());
    return 0;
}
