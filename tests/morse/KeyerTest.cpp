// The keyer's timing to the sample, against PARIS figures worked out here: a dot of 1.2 / N s at
// N words per minute, a dash three dots, gaps of one, three and seven; under Farnsworth spacing
// the word "paris " lasts exactly 60 / s seconds at s words per minute overall.

#include "Keyer.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace lexovo::morse;

namespace {

std::vector<float> samplesOf(const std::string& line, MorseSpeed speed, ToneShape tone)
{
    Keyer keyer(std::make_unique<MorseKeying>(line, speed), tone);
    std::vector<float> all;
    std::vector<float> piece(777); // an odd size: pieces must not matter
    while (const std::size_t n = keyer.read(piece))
        all.insert(all.end(), piece.begin(), piece.begin() + std::ptrdiff_t(n));
    return all;
}

// Stretches of non-zero samples, as [first, end) sample indices.
std::vector<std::pair<std::size_t, std::size_t>> soundingSpans(const std::vector<float>& samples)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0)
            continue;
        if (spans.empty() || spans.back().second != i)
            spans.push_back({i, i + 1});
        else
            spans.back().second = i + 1;
    }
    return spans;
}

// The Farnsworth unit at 18 WPM letters, 5 WPM overall, in dots.
constexpr double kUnit18Over5 = (60.0 * 18 - 37.2 * 5) / (18 * 5) / 19 / (1.2 / 18);

struct TimingCase {
    const char* name;
    std::string line;
    MorseSpeed speed;
    int rate;
    // Each tone's start and end in dots of the letters' speed, then the sound's end, all from the
    // line's start; gaps between letters and words may be counted in a longer unit.
    std::vector<std::pair<double, double>> tones; // in dots
    double end;                                   // in dots
};

void PrintTo(const TimingCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyerTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(KeyerTimingTest, EveryToneStartsAndEndsOnItsSample)
{
    const TimingCase& c = GetParam();
    const double dot = 1.2 / c.speed.wpm;
    // Instant edges, so that a tone is exactly its non-zero samples (the first sample of a tone
    // is its edge's zero).
    const std::vector<float> samples = samplesOf(
        c.line, c.speed, {.pitchHz = 733.3, .riseMs = 0, .levelDbfs = -6, .sampleRate = c.rate});
    const auto spans = soundingSpans(samples);
    ASSERT_EQ(spans.size(), c.tones.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto start = std::size_t(std::llround(c.tones[i].first * dot * c.rate));
        const auto end = std::size_t(std::llround(c.tones[i].second * dot * c.rate));
        EXPECT_EQ(spans[i].first, start + 1) << "tone " << i;
        EXPECT_EQ(spans[i].second, end + 1) << "tone " << i;
    }
    EXPECT_EQ(samples.size(), std::size_t(std::llround(c.end * dot * c.rate)));
}

// "| " adds four units to the letter gap: seven between words, eleven for two spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyerTimingTest,
    testing::Values(
        TimingCase{"a_20wpm_48k", ".-  ", {20, 0}, 48000, {{0, 1}, {2, 5}}, 8},
        TimingCase{
            "sos_5wpm_8k",
            "...  ---  ...  ",
            {5, 0},
            8000,
            {{0, 1}, {2, 3}, {4, 5}, {8, 11}, {12, 15}, {16, 19}, {22, 23}, {24, 25}, {26, 27}},
            30},
        TimingCase{"twoWords_40wpm_44k1", ".  | -  ", {40, 0}, 44100, {{0, 1}, {8, 11}}, 14},
        TimingCase{"twoSpaces_13wpm_22k05", ".  | | .  ", {13, 0}, 22050, {{0, 1}, {12, 13}}, 16},
        TimingCase{"farnsworth_18over5_8k",
                   "-  .  | .  ",
                   {18, 5},
                   8000,
                   // letter gaps of 3 and word gaps of 7 units of t / 19, t = (60*18-37.2*5)/(18*5)
                   {{0, 3},
                    {3 + 3 * kUnit18Over5, 4 + 3 * kUnit18Over5},
                    {4 + 10 * kUnit18Over5, 5 + 10 * kUnit18Over5}},
                   5 + 13 * kUnit18Over5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyerTest, FarnsworthWordLastsAsLongAsTheOverallSpeedSays)
{
    // "paris " is the standard word: at s words per minute it takes 60 / s seconds, letters at
    // any speed.
    for (const auto& [letters, overall] :
         {std::pair{18.0, 5.0}, {25.0, 15.0}, {20.0, 20.0}, {12.0, 8.0}}) {
        const auto samples =
            samplesOf(".--.  .-  .-.  ..  ...  | ", {letters, overall}, {.sampleRate = 8000});
        EXPECT_NEAR(double(samples.size()) / 8000, 60 / overall, 1.0 / 8000)
            << letters << "/" << overall;
    }
}

// A line read in pieces (standard input) sounds as the whole line does, wherever it is cut: the
// gap after a letter waits for what follows it, a run of word separators may be cut anywhere,
// and the samples stop where the pieces so far stop deciding them.
TEST(KeyerTest, LineInPiecesSoundsAsTheWholeLine)
{
    const std::string line = "-.-.  | --.-  | | .  ";
    const ToneShape tone{.pitchHz = 700, .riseMs = 5, .levelDbfs = -6, .sampleRate = 8000};
    const std::vector<float> whole = samplesOf(line, {20, 0}, tone);
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
        for (const std::size_t second : {cut, (cut + line.size()) / 2}) {
            auto keying = std::make_unique<MorseKeying>(MorseSpeed{20, 0});
            MorseKeying& feed = *keying;
            Keyer keyer(std::move(keying), tone);
            std::vector<float> all;
            std::vector<float> piece(333);
            const auto drain = [&] {
                while (const std::size_t n = keyer.read(piece))
                    all.insert(all.end(), piece.begin(), piece.begin() + std::ptrdiff_t(n));
            };
            drain(); // nothing yet
            feed.append(line.substr(0, cut));
            drain();
            feed.append(line.substr(cut, second - cut));
            drain();
            feed.append(line.substr(second));
            drain();
            feed.finish();
            drain();
            ASSERT_EQ(all, whole) << "cut at " << cut << " and " << second;
        }
    }
}

TEST(KeyerTest, EdgesRiseAndFallWithoutAClick)
{
    // A 5 ms raised-cosine edge at 48 kHz: the first samples are nearly silent, the tone is at
    // its level from 5 ms in, and after the key is up it dies away over 5 ms.
    constexpr int rate = 48000;
    constexpr int rise = 240;
    const auto samples = samplesOf(
        "-  ", {20, 0}, {.pitchHz = 700, .riseMs = 5, .levelDbfs = 0, .sampleRate = rate});
    const auto peakIn = [&](std::size_t from, std::size_t to) {
        float peak = 0;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        return peak;
    };
    const std::size_t keyUp = std::size_t(0.18 * rate);
    EXPECT_LT(peakIn(0, rise / 8), 0.05f);
    EXPECT_GT(peakIn(rise, rise + 100), 0.99f);
    EXPECT_GT(peakIn(keyUp - 100, keyUp), 0.99f);
    EXPECT_LT(peakIn(keyUp + rise - rise / 8, keyUp + rise), 0.05f);
    EXPECT_EQ(peakIn(keyUp + rise, samples.size()), 0.0f);
    // No step between two samples larger than the tone itself moves at full level.
    float largestStep = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
    EXPECT_LE(largestStep, 2 * std::sin(std::numbers::pi * 700 / rate) + 1e-4);
}

TEST(KeyerTest, LevelIsThePeakInDecibelsBelowFullScale)
{
    const auto samples = samplesOf(
        "-  ", {20, 0}, {.pitchHz = 1000, .riseMs = 5, .levelDbfs = -40, .sampleRate = 8000});
    float peak = 0;
    for (const float s : samples)
        peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.01f, 0.0002f);
}

TEST(TestSignalTest, NoiseHasThePowerTheRatioIn2500HzAsks)
{
    // 0 dB in 2500 Hz against a full-scale tone (power 1/2), at 8000 Hz: the noise's variance
    // times 2500 / 4000 is 1/2.
    constexpr int rate = 8000;
    const double rms = noiseRmsFor(0, 0, rate);
    EXPECT_NEAR(rms * rms * 2500 / (rate / 2.0), 0.5, 1e-12);
    WithNoise noise(std::make_unique<Silence>(rate, 10 * rate), rms, 7);
    std::vector<float> samples(std::size_t(10 * rate));
    ASSERT_EQ(noise.read(samples), samples.size());
    double power = 0;
    for (const float s : samples)
        power += double(s) * s;
    EXPECT_NEAR(power / double(samples.size()), rms * rms, 0.02 * rms * rms);
}

TEST(TestSignalTest, JitterStretchesEachSegmentWithinItsBound)
{
    MorseKeying plain("-.-.  --.-  ", {20, 0});
    JitteredKeying jittered(std::make_unique<MorseKeying>("-.-.  --.-  ", MorseSpeed{20, 0}), 0.15,
                            3);
    bool changed = false;
    while (const auto segment = plain.next()) {
        const auto other = jittered.next();
        ASSERT_TRUE(other);
        EXPECT_EQ(other->down, segment->down);
        EXPECT_LE(std::abs(other->seconds / segment->seconds - 1), 0.15 + 1e-12);
        changed = changed || other->seconds != segment->seconds;
    }
    EXPECT_FALSE(jittered.next());
    EXPECT_TRUE(changed);
}

} // namespace
