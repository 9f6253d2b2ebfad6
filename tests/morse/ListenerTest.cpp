// The listener against recordings made here with the keyer: exact PARIS timing, Farnsworth
// spacing, a sender's jitter, white noise at a stated signal-to-noise ratio in 2500 Hz, a quiet
// recording, a speed change, a drifting pitch, noise alone. Each case reads the Morse back,
// turns it into text with the engine's decoder, and bounds the character error rate (edit
// distance over the text's length).

#include "Keyer.h"
#include "MorseListener.h"
#include "TestSignal.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace lexovo;
using namespace lexovo::morse;

namespace {

constexpr double kNoNoise = std::numeric_limits<double>::infinity();

std::string morseOf(const std::string& text)
{
    std::u16string morse;
    appendRendering(std::u16string(text.begin(), text.end()), CodeField::morse, morse);
    return {morse.begin(), morse.end()};
}

std::string textOf(const std::string& morse)
{
    const std::u16string text = decodeMorse(std::u16string(morse.begin(), morse.end()));
    return {text.begin(), text.end()};
}

std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Everything the source gives, fed in blocks of `block` samples; the Morse heard.
std::string listenTo(SampleSource& source, ListenerSettings settings = {}, std::size_t block = 4096)
{
    MorseListener listener(source.sampleRate(), settings);
    std::vector<float> samples(block);
    std::string morse;
    while (const std::size_t n = source.read(samples)) {
        listener.feed(std::span(samples.data(), n));
        morse += listener.takeMorse();
    }
    listener.finish();
    return morse + listener.takeMorse();
}

std::unique_ptr<SampleSource> keyed(const std::string& line, MorseSpeed speed, ToneShape tone,
                                    double jitter = 0, unsigned seed = 1)
{
    std::unique_ptr<KeyingSource> keying = std::make_unique<MorseKeying>(line, speed);
    if (jitter > 0)
        keying = std::make_unique<JitteredKeying>(std::move(keying), jitter, seed);
    return std::make_unique<Keyer>(std::move(keying), tone);
}

// Half a second of quiet before and after, as a recording has.
std::unique_ptr<SampleSource> padded(std::unique_ptr<SampleSource> sound)
{
    const int rate = sound->sampleRate();
    std::vector<std::unique_ptr<SampleSource>> parts;
    parts.push_back(std::make_unique<Silence>(rate, rate / 2));
    parts.push_back(std::move(sound));
    parts.push_back(std::make_unique<Silence>(rate, rate / 2));
    return std::make_unique<Sequence>(std::move(parts));
}

struct Recording {
    const char* name;
    MorseSpeed speed;
    double pitchHz;
    int rate;
    double levelDbfs = -6;
    double snrDb = kNoNoise; // in 2500 Hz
    double jitter = 0;
    int words = 12;
    double mostErrors = 0; // character error rate allowed
};

void PrintTo(const Recording& r, std::ostream* out)
{
    *out << r.name;
}

class ErrorRateTest : public testing::TestWithParam<Recording> {};

TEST_P(ErrorRateTest, ReadsTheTextBack)
{
    const Recording& r = GetParam();
    const std::string text = randomText(r.words, 7);
    std::unique_ptr<SampleSource> sound = padded(
        keyed(morseOf(text), r.speed,
              {.pitchHz = r.pitchHz, .riseMs = 5, .levelDbfs = r.levelDbfs, .sampleRate = r.rate},
              r.jitter, 11));
    if (r.snrDb != kNoNoise)
        sound = std::make_unique<WithNoise>(std::move(sound),
                                            noiseRmsFor(r.levelDbfs, r.snrDb, r.rate), 13);
    const std::string heard = textOf(listenTo(*sound));
    const double errors = double(editDistance(text, heard)) / double(text.size());
    EXPECT_LE(errors, r.mostErrors) << "sent:  " << text << "\nheard: " << heard;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ErrorRateTest,
    testing::Values(
        // Clean recordings: every character right, 5 to 60 WPM, pitches 400 to 1800 Hz, rates
        // 8 to 192 kHz.
        Recording{
            .name = "clean_5wpm_400Hz_8k", .speed = {5}, .pitchHz = 400, .rate = 8000, .words = 5},
        Recording{.name = "clean_12wpm_600Hz_11k", .speed = {12}, .pitchHz = 600, .rate = 11025},
        Recording{.name = "clean_20wpm_700Hz_44k1", .speed = {20}, .pitchHz = 700, .rate = 44100},
        Recording{.name = "clean_30wpm_1000Hz_22k", .speed = {30}, .pitchHz = 1000, .rate = 22050},
        Recording{.name = "clean_45wpm_1800Hz_48k", .speed = {45}, .pitchHz = 1800, .rate = 48000},
        Recording{.name = "clean_60wpm_850Hz_16k", .speed = {60}, .pitchHz = 850, .rate = 16000},
        Recording{.name = "clean_25wpm_1300Hz_192k",
                  .speed = {25},
                  .pitchHz = 1300,
                  .rate = 192000,
                  .words = 5},
        Recording{.name = "quiet_minus40dBFS",
                  .speed = {20},
                  .pitchHz = 650,
                  .rate = 8000,
                  .levelDbfs = -40},
        Recording{.name = "farnsworth_25over15", .speed = {25, 15}, .pitchHz = 600, .rate = 8000},
        Recording{.name = "farnsworth_18over5",
                  .speed = {18, 5},
                  .pitchHz = 750,
                  .rate = 8000,
                  .words = 6},
        // A hand's timing: every element and gap off by up to 15 %.
        Recording{.name = "jitter15_20wpm",
                  .speed = {20},
                  .pitchHz = 700,
                  .rate = 8000,
                  .jitter = 0.15,
                  .words = 40,
                  .mostErrors = 0.03},
        // White noise, 20 WPM: the limits the listener is held to.
        Recording{.name = "snr0_20wpm",
                  .speed = {20},
                  .pitchHz = 700,
                  .rate = 8000,
                  .snrDb = 0,
                  .words = 60,
                  .mostErrors = 0.01},
        Recording{.name = "snr-6_20wpm",
                  .speed = {20},
                  .pitchHz = 700,
                  .rate = 8000,
                  .snrDb = -6,
                  .words = 60,
                  .mostErrors = 0.03},
        Recording{.name = "snr-10_20wpm",
                  .speed = {20},
                  .pitchHz = 700,
                  .rate = 8000,
                  .snrDb = -10,
                  .words = 60,
                  .mostErrors = 0.10}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', 'm');
        return name;
    });

TEST(ListenerTest, NoiseAloneGivesNothing)
{
    // White noise at several levels, and digital silence: no character at all.
    for (const double rms : {0.0, 1e-4, 0.01, 0.3}) {
        WithNoise noise(std::make_unique<Silence>(8000, 8000 * 60), rms, 5);
        EXPECT_EQ(listenTo(noise), "") << "noise of rms " << rms;
    }
}

TEST(ListenerTest, FollowsASpeedChange)
{
    // Fifteen words at 15 WPM, then fifteen at 25, one word gap between.
    const std::string slow = randomText(15, 21);
    const std::string fast = randomText(15, 22);
    const ToneShape tone{.pitchHz = 800, .riseMs = 5, .levelDbfs = -6, .sampleRate = 8000};
    std::vector<std::unique_ptr<SampleSource>> parts;
    parts.push_back(keyed(morseOf(slow) + "| ", {15}, tone));
    parts.push_back(keyed(morseOf(fast), {25}, tone));
    const auto sound = padded(std::make_unique<Sequence>(std::move(parts)));
    const std::string heard = textOf(listenTo(*sound));
    const std::string text = slow + " " + fast;
    EXPECT_LE(double(editDistance(text, heard)) / double(text.size()), 0.02)
        << "sent:  " << text << "\nheard: " << heard;
}

TEST(ListenerTest, TellsFarnsworthSpacingOnlyWhereTheGapsAreStretched)
{
    // What the listener says it hears, every time it is asked while a file is read: plain
    // spacing at 18-20 WPM is never told as stretched, and 18/10 WPM always is once known.
    struct Case {
        MorseSpeed speed;
        bool stretched;
    };
    for (const Case c :
         {Case{{18}, false}, Case{{19}, false}, Case{{20}, false}, Case{{18, 10}, true}}) {
        const auto sound = padded(keyed(morseOf(randomText(20, 41)), c.speed,
                                        {.pitchHz = 650, .levelDbfs = -10, .sampleRate = 8000}));
        MorseListener listener(8000);
        std::vector<float> block(4096);
        while (const std::size_t n = sound->read(block)) {
            listener.feed(std::span(block.data(), n));
            const Heard heard = listener.heard();
            if (heard.wpm > 0)
                EXPECT_EQ(std::lround(heard.overallWpm) < std::lround(heard.wpm), c.stretched)
                    << c.speed.wpm << "/" << c.speed.farnsworthWpm << " heard as " << heard.wpm
                    << "/" << heard.overallWpm << " at " << listener.seconds() << " s";
        }
    }
}

// A keyed tone whose pitch slides from one frequency to another over the recording.
class SlidingTone final : public SampleSource {
public:
    SlidingTone(const std::string& line, MorseSpeed speed, double fromHz, double toHz, int rate)
        : m_keying(line, speed), m_rate(rate), m_from(fromHz), m_to(toHz)
    {
        // Lays out the keying first to know how long it is.
        MorseKeying probe(line, speed);
        while (const auto segment = probe.next())
            m_total += segment->seconds;
        nextSegment();
    }
    int sampleRate() const override { return m_rate; }
    std::size_t read(std::span<float> out) override
    {
        std::size_t n = 0;
        while (n < out.size() && m_left >= 0) {
            if (m_left == 0) {
                nextSegment();
                continue;
            }
            const double t = double(m_position++) / m_rate;
            m_phase += 2 * std::numbers::pi * (m_from + (m_to - m_from) * t / m_total) / m_rate;
            out[n++] = m_down ? float(0.5 * std::sin(m_phase)) : 0.0f;
            --m_left;
        }
        return n;
    }

private:
    void nextSegment()
    {
        const auto segment = m_keying.next();
        if (!segment) {
            m_left = -1;
            return;
        }
        m_elapsed += segment->seconds;
        m_down = segment->down;
        m_left = std::llround(m_elapsed * m_rate) - m_position;
    }
    MorseKeying m_keying;
    int m_rate;
    double m_from, m_to;
    double m_total = 0;
    double m_elapsed = 0;
    double m_phase = 0;
    std::int64_t m_position = 0;
    std::int64_t m_left = 0;
    bool m_down = false;
};

TEST(ListenerTest, FollowsADriftingPitch)
{
    // 60 Hz over about a minute and a half, in light noise.
    const std::string text = randomText(30, 31);
    const auto sound = std::make_unique<WithNoise>(
        std::make_unique<SlidingTone>(morseOf(text), MorseSpeed{20}, 640, 700, 8000), 0.01, 3);
    EXPECT_EQ(textOf(listenTo(*sound)), text);
}

TEST(ListenerTest, AnswersWithinTwoSecondsWhenAskedToListenLive)
{
    // Fed ten milliseconds at a time, as a sound card gives it, with the look-ahead the
    // microphone uses: the first letter comes out within two seconds of its sound's end.
    const int rate = 16000;
    const auto sound =
        keyed("-.-.  --.-  ", {20}, {.pitchHz = 700, .levelDbfs = -20, .sampleRate = rate});
    const double firstLetterEnds = (3 + 1 + 1 + 1 + 3 + 1 + 1) * 0.06;
    MorseListener listener(rate, ListenerSettings{.lookAheadSeconds = 1.5});
    std::vector<float> block(rate / 100);
    std::string morse;
    double heardAt = -1;
    double t = 0;
    const auto take = [&] {
        morse += listener.takeMorse();
        if (heardAt < 0 && !morse.empty())
            heardAt = t;
    };
    while (const std::size_t n = sound->read(block)) {
        listener.feed(std::span(block.data(), n));
        t += double(n) / rate;
        take();
    }
    // Silence after the line, as a microphone keeps giving.
    std::fill(block.begin(), block.end(), 0.0f);
    for (int i = 0; i < 500 && heardAt < 0; ++i) {
        listener.feed(block);
        t += 0.01;
        take();
    }
    ASSERT_GE(heardAt, 0);
    EXPECT_LE(heardAt - firstLetterEnds, 2.0);
    EXPECT_EQ(morse.substr(0, 6), "-.-.  ");
}

} // namespace
