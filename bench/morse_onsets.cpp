// Finds the tones in a recording (raw 16-bit mono PCM at 44100 Hz) and compares their onsets
// with an ideal grid, for bench/morse_timing.sh.
//
//   morse_onsets RECORDING IDEAL_MS_FILE
//
// A tone starts at the first sample above a threshold after at least 2.3 ms of quiet. The
// whole ideal line is shifted to where the recording has it, each ideal onset is matched to the
// nearest heard one, and the errors are measured from their median. Prints the tones missing and
// the onsets more than expected (a tone broken by a dropout), the worst and mean onset error and
// the drift: the slope of the errors over the line, as ms gained or lost from first tone to last.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: morse_onsets RECORDING IDEAL_MS_FILE\n", stderr);
        return 2;
    }
    constexpr double kRate = 44100.0;
    std::ifstream recording(argv[1], std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(recording)),
                          std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(raw.size() / 2);
    std::copy_n(raw.data(), pcm.size() * 2, reinterpret_cast<char*>(pcm.data()));

    std::vector<double> ideal;
    std::ifstream idealFile(argv[2]);
    for (double ms; idealFile >> ms;)
        ideal.push_back(ms);

    // Quarter of a tone's level; the quiet run is a gap no ramp of a tone holds.
    int peak = 0;
    for (const std::int16_t s : pcm)
        peak = std::max(peak, std::abs(int(s)));
    const int loud = peak / 4;
    const int quiet = peak / 64;
    constexpr int kGap = 100;
    std::vector<double> heard;
    int quietRun = kGap;
    bool awaitingOnset = false; // sound after a gap, not yet loud enough to count as a tone
    for (std::size_t n = 0; n < pcm.size(); ++n) {
        const int level = std::abs(int(pcm[n]));
        if (level >= quiet && quietRun >= kGap)
            awaitingOnset = true;
        if (awaitingOnset && level > loud) {
            heard.push_back(double(n) * 1000.0 / kRate);
            awaitingOnset = false;
        }
        quietRun = level >= quiet ? 0 : quietRun + 1;
    }

    if (heard.empty() || ideal.size() < 2) {
        std::printf("tones heard %zu, expected %zu\n", heard.size(), ideal.size());
        return 1;
    }

    // The recording starts anywhere: try lining each heard onset up with one of the first ideal
    // ones and keep the shift under which most ideal onsets have a heard one within 150 ms, and
    // of those the one with the smallest errors.
    const auto nearest = [&](double t) {
        return *std::min_element(heard.begin(), heard.end(), [&](double a, double b) {
            return std::abs(a - t) < std::abs(b - t);
        });
    };
    constexpr double kWindowMs = 150.0;
    double shift = 0;
    std::size_t bestMatched = 0;
    double bestSum = 0;
    for (const double h : heard) {
        for (std::size_t i = 0; i < std::min<std::size_t>(ideal.size(), 5); ++i) {
            std::size_t matched = 0;
            double sum = 0;
            for (const double t : ideal) {
                const double e = std::abs(nearest(t + h - ideal[i]) - (t + h - ideal[i]));
                if (e <= kWindowMs) {
                    ++matched;
                    sum += e;
                }
            }
            if (matched > bestMatched || (matched == bestMatched && sum < bestSum)) {
                bestMatched = matched;
                bestSum = sum;
                shift = h - ideal[i];
            }
        }
    }
    // Ideal onsets with no heard one near them are missing tones; heard onsets matched to none
    // are tones broken up by dropouts.
    std::vector<double> error;
    std::vector<double> matchedIdeal;
    std::size_t missing = 0;
    for (const double t : ideal) {
        const double e = nearest(t + shift) - (t + shift);
        if (std::abs(e) <= kWindowMs) {
            error.push_back(e);
            matchedIdeal.push_back(t);
        } else {
            ++missing;
        }
    }
    std::printf("tones expected %zu, heard %zu: %zu missing, %zu onsets more than expected\n",
                ideal.size(), heard.size(), missing, heard.size() - error.size());
    if (error.size() < 2)
        return 1;
    std::vector<double> sorted = error;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    double worst = 0;
    double sumAbs = 0;
    for (double& e : error) {
        e -= median;
        worst = std::max(worst, std::abs(e));
        sumAbs += std::abs(e);
    }
    // Least-squares slope of error against ideal time.
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < error.size(); ++i) {
        mx += matchedIdeal[i];
        my += error[i];
    }
    mx /= double(error.size());
    my /= double(error.size());
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < error.size(); ++i) {
        sxy += (matchedIdeal[i] - mx) * (error[i] - my);
        sxx += (matchedIdeal[i] - mx) * (matchedIdeal[i] - mx);
    }
    const double drift = sxx > 0 ? sxy / sxx * (ideal.back() - ideal.front()) : 0;
    std::printf("line %.1f s from first to last tone\n", (ideal.back() - ideal.front()) / 1000.0);
    std::printf("worst onset error %.3f ms\n", worst);
    std::printf("mean onset error %.3f ms\n", sumAbs / double(error.size()));
    std::printf("drift %.3f ms over the line\n", drift);
    return 0;
}
