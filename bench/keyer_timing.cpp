// The timing of a keyed WAVE file (lexovo play --wpm ... --wav) against PARIS: every element and
// every gap measured to the sample (where each edge of the stated tone fits best), sorted by what
// it should be, and set beside the figure PARIS gives it.
//
// Usage: keyer_timing FILE WPM [FARNSWORTH_WPM [PITCH_HZ [RISE_MS]]]
// Prints one line per kind: how many, the PARIS figure, the mean, the shortest and the longest
// in ms, and the largest difference from the figure in samples.
#include "KeyedTones.h"
#include "MorseTiming.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace lexovo::morse;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE WPM [FARNSWORTH_WPM [PITCH_HZ [RISE_MS]]]\n", argv[0]);
        return 2;
    }
    const double wpm = std::atof(argv[2]);
    const double farnsworth = argc > 3 ? std::atof(argv[3]) : 0;
    const double pitch = argc > 4 ? std::atof(argv[4]) : 700;
    const double rise = argc > 5 ? std::atof(argv[5]) : 5;

    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file || info.channels != 1) {
        std::fprintf(stderr, "cannot read %s as a mono sound file\n", argv[1]);
        return 1;
    }
    std::vector<std::int16_t> pcm(std::size_t(info.frames));
    sf_read_short(file, pcm.data(), sf_count_t(pcm.size()));
    sf_close(file);
    const int rate = info.samplerate;

    const double dot = 1000 * lexovo::morse::dotSecondsAt(wpm); // ms
    const double unit = 1000 * lexovo::morse::spacingUnitSecondsAt(wpm, farnsworth);
    struct Kind {
        const char* name;
        double parisMs;
    };
    const Kind kinds[] = {{"dot", dot},
                          {"dash (3 dots)", 3 * dot},
                          {"gap in a letter (1 dot)", dot},
                          {"letter gap (3 units)", 3 * unit},
                          {"word gap (7 units)", 7 * unit}};
    std::map<int, std::vector<double>> measured; // by kind, in samples
    const auto nearest = [&](double ms, int from, int to) {
        int best = from;
        for (int k = from; k <= to; ++k)
            if (std::abs(ms - kinds[k].parisMs) < std::abs(ms - kinds[best].parisMs))
                best = k;
        return best;
    };
    const std::vector<KeyedTone> tones = keyedTones(pcm, rate, pitch, rise);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const double length = double(tones[i].up - tones[i].down);
        measured[nearest(length * 1000 / rate, 0, 1)].push_back(length);
        if (i + 1 < tones.size()) {
            const double gap = double(tones[i + 1].down - tones[i].up);
            measured[nearest(gap * 1000 / rate, 2, 4)].push_back(gap);
        }
    }
    std::printf("%s: %d Hz, %zu tones, %.1f s\n", argv[1], rate, tones.size(),
                double(pcm.size()) / rate);
    std::printf("%-26s %5s %10s %10s %10s %10s %16s\n", "", "count", "PARIS ms", "mean ms",
                "min ms", "max ms", "worst (samples)");
    for (const auto& [kind, lengths] : measured) {
        const double paris = kinds[kind].parisMs;
        double sum = 0, shortest = 1e300, longest = 0, worst = 0;
        for (const double length : lengths) {
            sum += length;
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
            worst = std::max(worst, std::abs(length - paris * rate / 1000));
        }
        std::printf("%-26s %5zu %10.3f %10.3f %10.3f %10.3f %16.2f\n", kinds[kind].name,
                    lengths.size(), paris, sum / double(lengths.size()) * 1000 / rate,
                    shortest * 1000 / rate, longest * 1000 / rate, worst);
    }
    return 0;
}
