// Each stage of the listener's chain alone, on a signal made for it: what it must hand on, and
// what it must not.

#include "Acquisition.h"
#include "DecodingStage.h"
#include "InputConditioner.h"
#include "Keyer.h"
#include "LevelTracker.h"
#include "PitchLock.h"
#include "TestSignal.h"
#include "TimingStage.h"
#include "ToneChannel.h"
#include "WindowToneStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace lexovo::morse;

namespace {

// Builds a sine of the given peak amplitude, so its RMS is amplitude/√2 (0.05 gives about 0.0354).
// The sample count truncates seconds × rate; 2 s at 8000 Hz gives 16000 samples.
std::vector<float> tone(double hz, double amplitude, double seconds, double rate, double phase = 0)
{
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(amplitude * std::sin(phase + 2 * std::numbers::pi * hz * double(i) / rate));
    return out;
}

// Drains a source in 4096-sample blocks, appending only the n samples each read reports. The loop
// ends on the first read that returns 0.
std::vector<float> everything(SampleSource& source)
{
    std::vector<float> all;
    std::vector<float> block(4096);
    while (const std::size_t n = source.read(block))
        all.insert(all.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    return all;
}

// The keyed tone of a Morse line, with quiet before and after.
std::vector<float> keyedLine(const std::string& line, MorseSpeed speed, double hz, int rate,
                             double quietSeconds, double noiseRms = 0, double quietAfter = -1)
{
    // Three parts play in order: leading quiet, the keyed line, then trailing quiet.
    std::vector<std::unique_ptr<SampleSource>> parts;
    parts.push_back(std::make_unique<Silence>(rate, std::int64_t(quietSeconds * rate)));
    parts.push_back(std::make_unique<Keyer>(std::make_unique<MorseKeying>(line, speed),
                                            ToneShape{.pitchHz = hz, .sampleRate = rate}));
    // A negative quietAfter (the default -1) makes the trailing quiet as long as the leading
    // quiet.
    parts.push_back(std::make_unique<Silence>(
        rate, std::int64_t((quietAfter < 0 ? quietSeconds : quietAfter) * rate)));
    std::unique_ptr<SampleSource> sound = std::make_unique<Sequence>(std::move(parts));
    // The noise wraps the whole sequence, so the quiet before and after carries it too, not only
    // the tones.
    if (noiseRms > 0)
        sound = std::make_unique<WithNoise>(std::move(sound), noiseRms, 9);
    return everything(*sound);
}

// Divides by the sample count, so an empty span gives 0/0 and a NaN result. Callers here always
// pass a non-empty tail.
double rms(std::span<const float> samples)
{
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

// Same shape as rms, and also NaN on an empty span.
double mean(std::span<const float> samples)
{
    double sum = 0;
    for (const float s : samples)
        sum += s;
    return sum / double(samples.size());
}

// Offsets of either sign are checked, from 0.01 up to 0.9. The tone must keep its 0.05 peak (RMS
// about 0.0354) while the mean goes to zero.
TEST(InputConditionerTest, TakesAwayAnOffsetAndKeepsTheTone)
{
    // A 300 Hz tone (the lowest pitch looked at) riding on offsets of either sign and size.
    for (const double offset : {0.0, 0.5, -0.9, 0.01}) {
        const double rate = 8000;
        std::vector<float> in = tone(300, 0.05, 2, rate);
        for (float& s : in)
            s += float(offset);
        InputConditioner conditioner(rate);
        std::vector<float> out;
        // Feeding the input as 1000 samples and then the rest checks that the conditioner keeps
        // its state across calls and appends to out.
        conditioner.process(std::span(in).first(1000), out);
        conditioner.process(std::span(in).subspan(1000), out);
        ASSERT_EQ(out.size(), in.size());
        // The first half second (4000 samples at 8000 Hz) is skipped so that the offset removal
        // has settled before it is measured.
        const std::span<const float> settled = std::span(out).subspan(std::size_t(rate / 2));
        EXPECT_NEAR(mean(settled), 0, 1e-3) << "offset " << offset;
        EXPECT_NEAR(rms(settled), 0.05 / std::sqrt(2), 0.002) << "offset " << offset;
    }
}

TEST(InputConditionerTest, NonFiniteSamplesBecomeSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in{0.1f, nan, inf, -inf, 0.2f, nan};
    InputConditioner conditioner(8000);
    std::vector<float> out;
    conditioner.process(in, out);
    for (const float s : out)
        EXPECT_TRUE(std::isfinite(s));
    // And nothing lingers: silence after them stays silence.
    std::vector<float> after;
    // 4000 zero samples is half a second at 8000 Hz. The last output must be below 1e-3, so the
    // bad samples left no state that keeps ringing.
    conditioner.process(std::vector<float>(4000, 0.0f), after);
    EXPECT_LT(std::abs(after.back()), 1e-3);
}

// The cases show the expected output rates. 44100 goes to 8820 (a factor of 5), 48000 to 8000 (6)
// and 192000 to 8000 (24). Rates of 8000 and 11025 stay unchanged.
TEST(AcquisitionTest, BringsTheRateDownAndKeepsTheBand)
{
    struct Case {
        double inputRate;
        double outputRate;
    };
    for (const Case c : {Case{8000, 8000}, Case{44100, 8820}, Case{48000, 8000}, Case{192000, 8000},
                         Case{11025, 11025}}) {
        Acquisition acquisition(c.inputRate, 1);
        EXPECT_EQ(acquisition.outputRate(), c.outputRate) << c.inputRate;
        // A tone inside the band passes whole; one above it, which would fold back onto a
        // Morse pitch, does not.
        std::vector<float> kept, folded;
        acquisition.process(tone(2000, 0.5, 1, c.inputRate), kept);
        // The second half is measured to skip the filter's start. A 0.5 peak tone must keep an RMS
        // near 0.354.
        EXPECT_NEAR(rms(std::span(kept).subspan(kept.size() / 2)), 0.5 / std::sqrt(2), 0.01);
        if (c.outputRate < c.inputRate) {
            // A fresh Acquisition is used so nothing left from the 2000 Hz run leaks into this
            // measurement.
            Acquisition other(c.inputRate, 1);
            // The tone sits 1000 Hz below the output rate. At 44100 in and 8820 out, for example,
            // 7820 Hz would fold to 1000 Hz if it were not filtered out.
            other.process(tone(c.outputRate - 1000, 0.5, 1, c.inputRate), folded);
            EXPECT_LT(rms(std::span(folded).subspan(folded.size() / 2)), 0.01) << c.inputRate;
        }
    }
}

TEST(AcquisitionTest, HoldsTheLatestSoundOldestFirst)
{
    // Two holds of 15 and 5 samples (values 0 to 19) are given, but only the latest 9 stay.
    // Release must hand back values 11 to 19, oldest first, and leave the hold empty.
    Acquisition acquisition(8000, 0.001); // holds 9 samples
    std::vector<float> samples(20);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    acquisition.hold(std::span(samples).first(15));
    acquisition.hold(std::span(samples).subspan(15));
    EXPECT_EQ(acquisition.heldSamples(), 9u);
    std::vector<float> released;
    acquisition.release([&](std::span<const float> piece) {
        released.insert(released.end(), piece.begin(), piece.end());
    });
    EXPECT_EQ(released, std::vector<float>(samples.begin() + 11, samples.end()));
    EXPECT_EQ(acquisition.heldSamples(), 0u);
}

// The events a pitch lock gives over a recording, and when.
struct Locking {
    std::vector<PitchEvent> events;
    std::vector<double> at;
    double pitchHz = 0;
};

// Feeds the lock exactly one hop at a time. A tail shorter than a hop is never fed. events is
// cleared before each hop so that each event is copied once.
Locking lockOnto(const std::vector<float>& samples, double rate)
{
    PitchLock lock(rate);
    Locking result;
    std::vector<PitchEvent> events;
    const auto hop = std::size_t(lock.hop());
    for (std::size_t at = 0; at + hop <= samples.size(); at += hop) {
        events.clear();
        lock.process(std::span(samples).subspan(at, hop), events);
        for (const PitchEvent& e : events) {
            result.events.push_back(e);
            result.at.push_back(lock.nowSeconds());
        }
    }
    result.pitchHz = lock.pitchHz();
    return result;
}

// The line is "cq cq" at 20 WPM after 2 s of quiet. The lock must come within 1 s of the first
// tone (before 3.0 s) and the loss after 5.5 s. There must be exactly two events, locked then
// lost, with the pitch within 8 Hz.
TEST(PitchLockTest, LocksOntoAKeyedToneAndLetsItGoWhenItEnds)
{
    const int rate = 8000;
    for (const double hz : {350.0, 700.0, 2400.0}) {
        // Two seconds of quiet, the line, then half a minute of quiet, in light noise (the
        // spectrum's long average takes a while to forget a loud tone).
        const std::vector<float> sound =
            keyedLine("-.-.  --.-  | -.-.  --.-  ", {20}, hz, rate, 2, 0.01, 30);
        const Locking locking = lockOnto(sound, rate);
        ASSERT_EQ(locking.events.size(), 2u) << hz;
        EXPECT_EQ(locking.events[0].kind, PitchEvent::Kind::locked);
        EXPECT_NEAR(locking.events[0].pitchHz, hz, 8);
        EXPECT_LT(locking.at[0], 3.0) << "locked late";
        EXPECT_EQ(locking.events[1].kind, PitchEvent::Kind::lost);
        EXPECT_GT(locking.at[1], 2 + 3.5) << "let go before the line ended";
    }
}

// 30 s of noise at 0.1 RMS with no tone must give no event at all, not even a lock that is lost
// later.
TEST(PitchLockTest, NoiseAloneLocksOntoNothing)
{
    const int rate = 8000;
    WithNoise noise(std::make_unique<Silence>(rate, rate * 30), 0.1, 4);
    EXPECT_TRUE(lockOnto(everything(noise), rate).events.empty());
}

// The 1100 Hz tone, ten times louder, runs from 2 s to 7 s inside the 8 s at 600 Hz. Only the
// first lock may appear, and the pitch must stay near 600.
TEST(PitchLockTest, HoldsTheToneItLockedOntoWhenALouderOneStarts)
{
    const int rate = 8000;
    std::vector<float> sound = tone(600, 0.05, 8, rate);
    const std::vector<float> louder = tone(1100, 0.5, 5, rate);
    for (std::size_t i = 0; i < louder.size(); ++i)
        sound[std::size_t(2 * rate) + i] += louder[i];
    const Locking locking = lockOnto(sound, rate);
    ASSERT_EQ(locking.events.size(), 1u);
    EXPECT_NEAR(locking.pitchHz, 600, 5);
}

// The channel is tuned to 800 Hz. A tone on pitch must read near its 0.4 amplitude, one 20 Hz off
// may drop to 0.3, and one 150 Hz off must stay under 0.06.
TEST(ToneFilterTest, GivesTheToneAtItsPitchAndLittleBeside)
{
    const double rate = 8000;
    struct Case {
        double offsetHz;
        double least, most; // of the amplitude over a 20 ms window, for a tone of 0.4
    };
    for (const Case c : {Case{0, 0.39, 0.41}, Case{20, 0.3, 0.41}, Case{150, 0, 0.06}}) {
        ToneChannel filter(rate);
        filter.tune(800);
        std::vector<std::complex<float>> values;
        filter.process(tone(800 + c.offsetHz, 0.4, 1, rate), values);
        std::vector<float> amplitudes;
        filter.amplitudes(0.02, 0.5, 1, amplitudes);
        ASSERT_FALSE(amplitudes.empty());
        EXPECT_GE(amplitudes.back(), c.least) << c.offsetHz;
        EXPECT_LE(amplitudes.back(), c.most) << c.offsetHz;
    }
}

TEST(LevelTrackerTest, CutsMarksAndSpacesAndJoinsSpikes)
{
    // Amplitudes a millisecond apart: a space, a 60 ms mark with a 2 ms drop in it, a 60 ms
    // space with a 3 ms spike in it, a 180 ms mark, a space.
    std::vector<float> amplitudes;
    const auto add = [&](float level, int count) {
        amplitudes.insert(amplitudes.end(), std::size_t(count), level);
    };
    add(0.05f, 100);
    add(1.0f, 30), add(0.05f, 2), add(1.0f, 28);
    add(0.05f, 30), add(1.0f, 3), add(0.05f, 27);
    add(1.0f, 180);
    add(0.05f, 100);
    LevelTracker levels;
    // Runs are timed from this clock. The first mark starts after 100 values at 1 ms each, at 10 +
    // 0.1 = 10.1 s.
    levels.setClock(10, 0.001);
    // With 10 ms as the shortest run, the 2 ms drop and the 3 ms spike are joined into their
    // neighbours. This gives one 60 ms mark (30 + 2 + 28) and one 60 ms space (30 + 3 + 27).
    levels.setShortest(0.01);
    std::vector<KeyRun> runs;
    levels.process(amplitudes, runs);
    EXPECT_NEAR(levels.markLevel(), 1.0, 0.05);
    EXPECT_NEAR(levels.spaceLevel(), 0.05, 0.05);
    // The last space is still going on: not handed on.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].down);
    EXPECT_NEAR(runs[0].start, 10.1, 0.002);
    EXPECT_NEAR(runs[0].length, 0.06, 0.002);
    EXPECT_FALSE(runs[1].down);
    EXPECT_NEAR(runs[1].length, 0.06, 0.002);
    EXPECT_TRUE(runs[2].down);
    EXPECT_NEAR(runs[2].length, 0.18, 0.002);
}

// The runs of a keying, as an ideal slicer would cut them.
std::vector<KeyRun> runsOf(const std::string& line, MorseSpeed speed)
{
    MorseKeying keying(line, speed);
    std::vector<KeyRun> runs;
    // t adds up the segment lengths, so each run starts where the previous one ended, beginning at
    // 0.
    double t = 0;
    while (const auto segment = keying.next()) {
        runs.push_back({segment->down, t, segment->seconds});
        t += segment->seconds;
    }
    return runs;
}

TEST(TimingStageTest, FitsTheDotAndTheGapsUnit)
{
    const std::string line = "-.-.  --.-  | -..  .  | .--.  .-  .-.  ..  ...  | -  .  ...  -  ";
    struct Case {
        MorseSpeed speed;
    };
    // Plain speeds and two Farnsworth speeds are tried. Only the last timing is checked: the dot
    // within 3% of the keying's and the spacing unit within 5%.
    for (const MorseSpeed speed :
         {MorseSpeed{20}, MorseSpeed{12}, MorseSpeed{40}, MorseSpeed{18, 10}, MorseSpeed{25, 5}}) {
        TimingStage stage;
        std::vector<Timing> timings;
        const std::vector<KeyRun> runs = runsOf(line, speed);
        stage.process(runs, timings);
        MorseKeying keying(line, speed);
        ASSERT_FALSE(timings.empty());
        EXPECT_NEAR(timings.back().dotSeconds, keying.dotSeconds(), 0.03 * keying.dotSeconds())
            << speed.wpm << "/" << speed.farnsworthWpm;
        EXPECT_NEAR(timings.back().unitSeconds, keying.spacingUnitSeconds(),
                    0.05 * keying.spacingUnitSeconds())
            << speed.wpm << "/" << speed.farnsworthWpm;
    }
}

TEST(TimingStageTest, SurveysAFilteredToneInNoise)
{
    const int rate = 8000;
    const std::vector<float> sound = keyedLine(
        ".--.  .-  .-.  ..  ...  | .--.  .-  .-.  ..  ...  | ", {15}, 650, rate, 0.5, 0.05);
    ToneChannel filter(rate);
    filter.tune(650);
    // The noise is given as its power, 0.05².
    filter.setNoise(0.05 * 0.05);
    std::vector<std::complex<float>> values;
    filter.process(sound, values);
    TimingStage stage;
    ASSERT_TRUE(stage.due(filter.now()));
    stage.survey(filter);
    ASSERT_TRUE(stage.established());
    EXPECT_NEAR(stage.timing().dotSeconds, 0.08, 0.006);
    // The tone's amplitude as the filter gives it: its peak level, -6 dBFS.
    EXPECT_NEAR(stage.toneAmplitude(), 0.5, 0.05);
    // Once surveyed at this time, the stage is no longer due, so a survey runs once per due time.
    EXPECT_FALSE(stage.due(filter.now()));
}

// Baseband values of a keyed tone: the given amplitude while the key is down, a millisecond each.
std::vector<std::complex<float>> basebandOf(const std::string& line, MorseSpeed speed,
                                            float amplitude, double quietSeconds)
{
    MorseKeying keying(line, speed);
    // One value per millisecond; the leading quiet is zeros.
    std::vector<std::complex<float>> values(std::size_t(quietSeconds * 1000));
    double t = quietSeconds;
    while (const auto segment = keying.next()) {
        const double end = t + segment->seconds;
        // Each segment is resized up to its rounded end time, so rounding errors never pile up.
        // For example, 1 s of quiet then a 60 ms dot grows the vector from 1000 to 1060 values of
        // (0, 0.5).
        values.resize(std::size_t(std::lround(end * 1000)),
                      segment->down ? std::complex<float>(0, amplitude) : std::complex<float>{});
        t = end;
    }
    // Trailing quiet of the same length, as zeros.
    values.resize(values.size() + std::size_t(quietSeconds * 1000));
    return values;
}

TEST(DecodingStageTest, ReadsLettersFromBasebandOnEitherThread)
{
    // The Morse for a to z, in alphabet order.
    static const std::vector<std::string_view> letters{
        ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
        ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
        "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
    const std::string line = "-.-.  --.-  | -..  .  | .--.  .-  .-.  ..  ...  ";
    for (const bool background : {false, true}) {
        DecodingStage stage(letters, {}, 1.0, background);
        stage.setValueSeconds(0.001);
        // 0.06 is the dot length at 20 WPM and 0.5 the keyed amplitude given to basebandOf.
        stage.setModel(0.06, 0.06, 0.5, 0.01);
        std::vector<char> morse;
        const auto values = basebandOf(line, {20}, 0.5f, 1);
        // The values come in two halves so the stage must carry state across calls. flush, settle
        // and take then collect what is still pending, on either thread.
        stage.process(std::span(values).first(values.size() / 2), morse);
        stage.process(std::span(values).subspan(values.size() / 2), morse);
        stage.flush();
        stage.settle();
        const std::string rest = stage.take();
        morse.insert(morse.end(), rest.begin(), rest.end());
        EXPECT_EQ(std::string(morse.begin(), morse.end()), line) << "background " << background;
    }
}

// The window's sound at the analysis rate: each "." a 109.5 ms tone at the dot's pitch and each
// "-" a 596.3 ms one at the dash's, at the start of a 600 ms slot; " " a silent slot, "|" half.
std::vector<float> windowSound(const std::string& line, double rate)
{
    std::vector<float> out;
    // At 11025 Hz a slot is 6615 samples and a half slot 3307.
    const auto slot = std::size_t(0.6 * rate);
    for (const char c : line) {
        const std::size_t at = out.size();
        // "|" adds half a slot and every other character a full one. Only "." and "-" get a tone,
        // placed at the slot's start.
        out.resize(at + (c == '|' ? slot / 2 : slot), 0.0f);
        if (c == '.' || c == '-') {
            const std::vector<float> sound =
                tone(c == '.' ? kWindowDotHz : kWindowDashHz, 0.5,
                     c == '.' ? kWindowDotSeconds : kWindowDashSeconds, rate);
            std::copy(sound.begin(), sound.end(), out.begin() + std::ptrdiff_t(at));
        }
    }
    return out;
}

TEST(WindowToneStageTest, ReadsTheWindowsSoundAndRefusesAnotherAtItsPitch)
{
    const double rate = 11025;
    const std::string line = "...  ---  ...  | -.-  ";
    WindowToneStage window(rate, kWindowDotHz, 0);
    window.setNoise(1e-6);
    std::vector<char> morse;
    window.process(windowSound(line, rate), morse);
    window.finish(morse);
    // The verdict must name the window, and the line must come back exactly, spaces and word gaps
    // included.
    EXPECT_EQ(window.verdict(), WindowToneReader::Verdict::window);
    EXPECT_EQ(std::string(morse.begin(), morse.end()), line);

    // A keyed tone at the dot's pitch at 20 WPM keeps to no slots.
    WindowToneStage other(rate, kWindowDotHz, 0);
    other.setNoise(1e-6);
    std::vector<char> none;
    // The same line keyed at 20 WPM and at the dot's pitch must be judged other and give no Morse
    // at all.
    other.process(keyedLine(line, {20}, kWindowDotHz, int(rate), 0.5), none);
    other.finish(none);
    EXPECT_EQ(other.verdict(), WindowToneReader::Verdict::other);
    EXPECT_TRUE(none.empty());
}

} // namespace
