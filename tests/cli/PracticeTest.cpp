// lexovo play at a speed in words per minute (--wpm and the options that go with it), the
// window's tones at any sample rate (--rate), and say into a WAVE file (say --wav), measured from
// the WAVE files the real program writes. Referees: Debian's ebook2cw for the length of the same
// text at the same speed, and multimon-ng for reading the Morse back (lexovo listen reads them
// too: ListenTest.cpp).

#include "FolderPerTest.h"
#include "KeyedTones.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace lexovo::morse;

namespace {

const std::string kLexovo = LEXOVO_PROGRAM;

// "paris " is the standard word: 50 dots, so N of them last one minute at N words per minute.
const std::string kParis = ".--.  .-  .-.  ..  ...  | ";

ProgramRun runLexovo(const std::vector<std::string>& arguments, const std::string& input = {})
{
    return runProgram(kLexovo, arguments, input);
}

std::uint64_t le(const std::string& bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// A WAVE file as the program writes it: what its header says and the samples after it.
struct Wave {
    std::string form;                // "RIFF" or "RF64"
    std::vector<std::string> chunks; // the chunks before the samples, in order
    std::uint64_t formatTag = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    std::uint64_t riffSize = 0; // as the header tells it (RF64: its ds64 chunk)
    std::uint64_t dataSize = 0;
    std::size_t dataAt = 0; // where the samples start
    std::vector<std::int16_t> samples;
};

Wave parseWave(const std::string& bytes)
{
    Wave wave;
    if (bytes.size() < 12 || bytes.substr(8, 4) != "WAVE")
        throw std::runtime_error("not a WAVE file (" + std::to_string(bytes.size()) + " bytes)");
    wave.form = bytes.substr(0, 4);
    wave.riffSize = le(bytes, 4, 4);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint64_t size = le(bytes, at + 4, 4);
        wave.chunks.push_back(id);
        if (id == "ds64") {
            wave.riffSize = le(bytes, at + 8, 8);
            wave.dataSize = le(bytes, at + 16, 8);
        } else if (id == "fmt ") {
            wave.formatTag = le(bytes, at + 8, 2);
            wave.channels = le(bytes, at + 10, 2);
            wave.rate = le(bytes, at + 12, 4);
            wave.byteRate = le(bytes, at + 16, 4);
            wave.blockAlign = le(bytes, at + 20, 2);
            wave.bits = le(bytes, at + 22, 2);
        } else if (id == "data") {
            if (wave.form == "RIFF")
                wave.dataSize = size;
            wave.dataAt = at + 8;
            wave.samples.resize((bytes.size() - wave.dataAt) / 2);
            for (std::size_t i = 0; i < wave.samples.size(); ++i)
                wave.samples[i] = std::int16_t(le(bytes, wave.dataAt + 2 * i, 2));
            return wave;
        }
        at += 8 + size;
    }
    throw std::runtime_error("no data chunk");
}

// The WAVE file lexovo writes to standard output with these arguments.
Wave waveOf(const std::vector<std::string>& arguments, const std::string& input = {})
{
    std::vector<std::string> all = arguments;
    all.insert(all.begin() + 1, {"--wav", "-"});
    const ProgramRun run = runLexovo(all, input);
    if (run.exitStatus != 0)
        throw std::runtime_error("lexovo failed: " + run.err);
    return parseWave(run.out);
}

// A time in a keyed line: dots at the letters' speed and spacing units (the dot, or the longer
// unit of Farnsworth spacing).
struct At {
    double dots = 0;
    double units = 0;
};

struct TimingCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input; // standard input, for arguments without a line
    int rate;
    double wpm;
    double farnsworthWpm; // 0: none
    double pitchHz;
    double riseMs;
    double levelDb;
    std::vector<std::pair<At, At>> tones; // key down and up
    At end;
};

void PrintTo(const TimingCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyerTiming : public testing::TestWithParam<TimingCase> {};

// Each tone starts and ends on the sample nearest its time by PARIS (a dot of 1.2 / N s, a dash
// of three; gaps of one dot within a letter and of three and seven spacing units between letters
// and words, the end of a line ending a word), its edges are the stated raised cosines, and its
// level the stated one; between two samples the sound never steps more than such a tone can.
TEST_P(KeyerTiming, EveryToneOnItsSampleWithTheStatedEdges)
{
    const TimingCase& c = GetParam();
    const double dot = 1.2 / c.wpm;
    const double unit = c.farnsworthWpm > 0
                            ? (60 * c.wpm - 37.2 * c.farnsworthWpm) / (c.wpm * c.farnsworthWpm) / 19
                            : dot;
    const auto sampleAt = [&](At at) {
        return std::llround((at.dots * dot + at.units * unit) * c.rate);
    };
    const Wave wave = waveOf(c.arguments, c.input);
    ASSERT_EQ(wave.rate, std::uint64_t(c.rate));
    EXPECT_EQ(std::int64_t(wave.samples.size()), sampleAt(c.end));

    const std::vector<KeyedTone> tones = keyedTones(wave.samples, c.rate, c.pitchHz, c.riseMs);
    ASSERT_EQ(tones.size(), c.tones.size());
    const double level = std::pow(10, c.levelDb / 20);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(tones[i].down, sampleAt(c.tones[i].first)) << "tone " << i;
        EXPECT_EQ(tones[i].up, sampleAt(c.tones[i].second)) << "tone " << i;
        EXPECT_LT(tones[i].worstFit, 1.0) << "tone " << i << ": not the stated edges";
        EXPECT_NEAR(tones[i].amplitude, level, 0.002) << "tone " << i;
    }
    // A step no larger than a full-level sine moves between two samples plus what the edge adds.
    const double omega = 2 * std::numbers::pi * c.pitchHz / c.rate;
    const double riseSamples = c.riseMs * c.rate / 1000;
    const double largestStep =
        32767 * level * (2 * std::sin(omega / 2) + std::numbers::pi / (2 * riseSamples)) + 2;
    for (std::size_t i = 1; i < wave.samples.size(); ++i)
        ASSERT_LE(std::abs(wave.samples[i] - wave.samples[i - 1]), largestStep) << "at " << i;
}

// The Farnsworth unit at 18 WPM letters, 5 WPM overall, is t / 19 with t = (60*18-37.2*5)/(18*5).
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyerTiming,
    testing::Values(TimingCase{"a_20wpm_48k",
                               {"play", "--wpm", "20", "--tone", "800", "--rise", "1", "--volume",
                                "0", "--rate", "48000", ".-  "},
                               "",
                               48000,
                               20,
                               0,
                               800,
                               1,
                               0,
                               {{{0}, {1}}, {{2}, {5}}},
                               {12}},
                    TimingCase{"sos_5wpm_8k",
                               {"play", "--wpm", "5", "--rise", "1", "--volume", "0", "--rate",
                                "8000", "...  ---  ...  "},
                               "",
                               8000,
                               5,
                               0,
                               700,
                               1,
                               0,
                               {{{0}, {1}},
                                {{2}, {3}},
                                {{4}, {5}},
                                {{8}, {11}},
                                {{12}, {15}},
                                {{16}, {19}},
                                {{22}, {23}},
                                {{24}, {25}},
                                {{26}, {27}}},
                               {34}},
                    TimingCase{"wordGap_40wpm_44k1",
                               {"play", "--wpm", "40", "--rise", "1", "--volume", "0", "--rate",
                                "44100", ".  | -  "},
                               "",
                               44100,
                               40,
                               0,
                               700,
                               1,
                               0,
                               {{{0}, {1}}, {{8}, {11}}},
                               {18}},
                    TimingCase{"text_13wpm_22k05",
                               {"play", "--wpm", "13", "--rise", "1", "--volume", "0", "--rate",
                                "22050", "--text", "e t"},
                               "",
                               22050,
                               13,
                               0,
                               700,
                               1,
                               0,
                               {{{0}, {1}}, {{8}, {11}}},
                               {18}},
                    TimingCase{
                        "linesOfInputAreWordsApart_20wpm_16k",
                        {"play", "--wpm", "20", "--rise", "1", "--volume", "0", "--rate", "16000"},
                        ".\n-\n",
                        16000,
                        20,
                        0,
                        700,
                        1,
                        0,
                        {{{0}, {1}}, {{8}, {11}}},
                        {18}},
                    TimingCase{"farnsworth_18over5_8k",
                               {"play", "--wpm", "18", "--farnsworth", "5", "--rise", "1",
                                "--volume", "0", "--rate", "8000", "-  .  | .  "},
                               "",
                               8000,
                               18,
                               5,
                               700,
                               1,
                               0,
                               {{{0}, {3}}, {{3, 3}, {4, 3}}, {{4, 10}, {5, 10}}},
                               {5, 17}},
                    TimingCase{"fast_60wpm_8k_tone2000",
                               {"play", "--wpm", "60", "--tone", "2000", "--volume", "-20",
                                "--rate", "8000", "..  "},
                               "",
                               8000,
                               60,
                               0,
                               2000,
                               5,
                               -20,
                               {{{0}, {1}}, {{2}, {3}}},
                               {10}},
                    TimingCase{"defaults_20wpm",
                               {"play", "--wpm", "20", "-.  "},
                               "",
                               48000,
                               20,
                               0,
                               700,
                               5,
                               -6,
                               {{{0}, {3}}, {{4}, {5}}},
                               {12}},
                    TimingCase{"slowRise_20wpm_96k",
                               {"play", "--wpm", "20", "--rise", "20", "--rate", "96000", "-  "},
                               "",
                               96000,
                               20,
                               0,
                               700,
                               20,
                               -6,
                               {{{0}, {3}}},
                               {10}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the window's tones at any rate ----

struct WindowCase {
    const char* name;
    std::vector<std::string> arguments;
    int rate;
    std::vector<std::int64_t> onsets; // in 300 ms units
    std::int64_t end;                 // in 300 ms units
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowTonesAtRate : public testing::TestWithParam<WindowCase> {};

// Without --wpm the tones are the window's, on its grid of 600 ms slots (300 ms for "|") at any
// rate: each tone starts on the sample nearest its slot's start (a half rounding up). (At the
// window's own rate, where a tone's first sample is silent, CliSoundTest compares the samples
// with the window's.)
TEST_P(WindowTonesAtRate, EveryToneOnItsSlotsSample)
{
    const WindowCase& c = GetParam();
    const auto sampleAt = [&](std::int64_t units) { return (units * 3 * c.rate + 5) / 10; };
    const Wave wave = waveOf(c.arguments);
    ASSERT_EQ(wave.rate, std::uint64_t(c.rate));
    EXPECT_EQ(std::int64_t(wave.samples.size()), sampleAt(c.end));
    const auto stretches = soundingStretches(wave.samples, c.rate);
    ASSERT_EQ(stretches.size(), c.onsets.size());
    for (std::size_t i = 0; i < stretches.size(); ++i)
        EXPECT_EQ(stretches[i].first, sampleAt(c.onsets[i])) << "tone " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WindowTonesAtRate,
    testing::Values(
        WindowCase{"wordBar_8k",
                   {"play", "--rate", "8000", ".-  | -...  "},
                   8000,
                   {0, 2, 11, 13, 15, 17},
                   23},
        WindowCase{"sos_192k",
                   {"play", "--rate", "192000", "...  ---  ...  "},
                   192000,
                   {0, 2, 4, 10, 12, 14, 20, 22, 24},
                   30},
        WindowCase{"text_44101", {"play", "--rate", "44101", "--text", "e t"}, 44101, {0, 9}, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pitch ----

struct PitchCase {
    const char* name;
    std::vector<std::string> arguments; // sounding one long tone
    double pitchHz;
    double tolerance; // of the pitch
};

void PrintTo(const PitchCase& c, std::ostream* out)
{
    *out << c.name;
}

class Pitch : public testing::TestWithParam<PitchCase> {};

// Counted by zero crossings over half a second of the tone's steady part.
TEST_P(Pitch, ZeroCrossingsGiveTheStatedPitch)
{
    const PitchCase& c = GetParam();
    const Wave wave = waveOf(c.arguments);
    const auto stretches = soundingStretches(wave.samples, int(wave.rate));
    ASSERT_EQ(stretches.size(), 1u);
    const std::int64_t from = stretches[0].first + std::int64_t(wave.rate) / 20;
    const std::int64_t to = from + std::int64_t(wave.rate) / 2;
    ASSERT_LT(to, stretches[0].second);
    int crossings = 0;
    for (std::int64_t i = from + 1; i < to; ++i)
        crossings += (wave.samples[std::size_t(i - 1)] < 0) != (wave.samples[std::size_t(i)] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.5, c.pitchHz, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, Pitch,
    testing::Values(PitchCase{"default700_48k", {"play", "--wpm", "5", "-"}, 700, 1.5},
                    PitchCase{"low200_8k",
                              {"play", "--wpm", "5", "--tone", "200", "--rate", "8000", "-"},
                              200,
                              1.5},
                    PitchCase{"odd1234_44k1",
                              {"play", "--wpm", "5", "--tone", "1234", "--rate", "44100", "-"},
                              1234,
                              1.5},
                    PitchCase{"high2000_8k",
                              {"play", "--wpm", "5", "--tone", "2000", "--rate", "8000", "-"},
                              2000,
                              1.5},
                    PitchCase{"high2000_192k",
                              {"play", "--wpm", "5", "--tone", "2000", "--rate", "192000", "-"},
                              2000,
                              1.5},
                    // The window's "Line", about 2692 Hz, kept by the change of rate.
                    PitchCase{"windowsLine_8k", {"play", "--rate", "8000", "-"}, 2692, 6},
                    PitchCase{"windowsLine_96k", {"play", "--rate", "96000", "-"}, 2692, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the WAVE header ----

struct HeaderCase {
    const char* name;
    std::vector<std::string> arguments;
    std::uint64_t rate;
    std::uint64_t samples;
};

void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class Header : public testing::TestWithParam<HeaderCase> {};

// A line given on the command line is known before it is written: the canonical 44-byte header
// for mono 16-bit PCM at the rate, with the real lengths.
TEST_P(Header, CanonicalForEachRate)
{
    const HeaderCase& c = GetParam();
    const Wave wave = waveOf(c.arguments);
    EXPECT_EQ(wave.form, "RIFF");
    EXPECT_EQ(wave.chunks, (std::vector<std::string>{"fmt ", "data"}));
    EXPECT_EQ(wave.dataAt, 44u);
    EXPECT_EQ(wave.formatTag, 1u);
    EXPECT_EQ(wave.channels, 1u);
    EXPECT_EQ(wave.rate, c.rate);
    EXPECT_EQ(wave.byteRate, 2 * c.rate);
    EXPECT_EQ(wave.blockAlign, 2u);
    EXPECT_EQ(wave.bits, 16u);
    EXPECT_EQ(wave.samples.size(), c.samples);
    EXPECT_EQ(wave.dataSize, 2 * c.samples);
    EXPECT_EQ(wave.riffSize, 36 + 2 * c.samples);
}

// "e" in the window's tones: three slots of 600 ms (the dot and the letter's two spaces); at
// 20 WPM: a dot and the line's word gap, eight dots of 60 ms.
INSTANTIATE_TEST_SUITE_P(
    Rates, Header,
    testing::Values(
        HeaderCase{"window_default", {"play", ".  "}, 44100, 79380},
        HeaderCase{"window_8k", {"play", "--rate", "8000", ".  "}, 8000, 14400},
        HeaderCase{"window_11025", {"play", "--rate", "11025", ".  "}, 11025, 19845},
        HeaderCase{"window_48k", {"play", "--rate", "48000", ".  "}, 48000, 86400},
        HeaderCase{"window_192k", {"play", "--rate", "192000", ".  "}, 192000, 345600},
        HeaderCase{"keyer_default", {"play", "--wpm", "20", ".  "}, 48000, 23040},
        HeaderCase{"keyer_8k", {"play", "--wpm", "20", "--rate", "8000", ".  "}, 8000, 3840},
        HeaderCase{"keyer_22050", {"play", "--wpm", "20", "--rate", "22050", ".  "}, 22050, 10584},
        HeaderCase{"keyer_44100", {"play", "--wpm", "20", "--rate", "44100", ".  "}, 44100, 21168},
        HeaderCase{"keyer_96k", {"play", "--wpm", "20", "--rate", "96000", ".  "}, 96000, 46080},
        HeaderCase{
            "keyer_192k", {"play", "--wpm", "20", "--rate", "192000", ".  "}, 192000, 92160}),
    [](const auto& info) { return std::string(info.param.name); });

// Past 4 GiB the sizes need 64 bits: a line known to need them gets an RF64 header at once (read
// here from a pipe, which the program then finds closed). 1000 words at 5 WPM last 12,000 s:
// 2,304,000,000 samples at 192 kHz.
TEST(Header, Rf64PastFourGibibytes)
{
    std::string line;
    for (int i = 0; i < 1000; ++i)
        line += kParis;
    const std::string command =
        "'" + kLexovo + "' play --wpm 5 --rate 192000 --wav - '" + line + "' | head -c 80";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string head(80, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), pipe));
    ASSERT_EQ(::pclose(pipe), 0);
    ASSERT_EQ(head.size(), 80u);
    const Wave wave = parseWave(head);
    constexpr std::uint64_t kSamples = 2'304'000'000;
    EXPECT_EQ(wave.form, "RF64");
    EXPECT_EQ(le(head, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(wave.chunks, (std::vector<std::string>{"ds64", "fmt ", "data"}));
    EXPECT_EQ(wave.dataSize, 2 * kSamples);
    EXPECT_EQ(wave.riffSize, 72 + 2 * kSamples);
    EXPECT_EQ(le(head, 36, 8), kSamples); // frames
    EXPECT_EQ(le(head, 76, 4), 0xFFFFFFFFu);
    EXPECT_EQ(wave.rate, 192000u);
}

// ---- refused values ----

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string named; // what the message names
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadValue : public testing::TestWithParam<BadCase> {};

TEST_P(BadValue, IsAUsageErrorNamingTheOption)
{
    const ProgramRun run = runLexovo(GetParam().arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadValue,
    testing::Values(
        BadCase{"wpmTooSlow", {"play", "--wpm", "4", "."}, "--wpm"},
        BadCase{"wpmTooFast", {"play", "--wpm", "61", "."}, "--wpm"},
        BadCase{"wpmNotANumber", {"play", "--wpm", "fast", "."}, "--wpm"},
        BadCase{"wpmFraction", {"play", "--wpm", "12.5", "."}, "--wpm"},
        BadCase{"farnsworthNotSlower",
                {"play", "--wpm", "20", "--farnsworth", "20", "."},
                "--farnsworth"},
        BadCase{
            "farnsworthTooSlow", {"play", "--wpm", "20", "--farnsworth", "4", "."}, "--farnsworth"},
        BadCase{"farnsworthWithoutWpm", {"play", "--farnsworth", "5", "."}, "--farnsworth"},
        BadCase{"toneTooLow", {"play", "--wpm", "20", "--tone", "199", "."}, "--tone"},
        BadCase{"toneTooHigh", {"play", "--wpm", "20", "--tone", "2001", "."}, "--tone"},
        BadCase{"toneWithoutWpm", {"play", "--tone", "700", "."}, "--tone"},
        BadCase{"riseTooShort", {"play", "--wpm", "20", "--rise", "0.5", "."}, "--rise"},
        BadCase{"riseTooLong", {"play", "--wpm", "20", "--rise", "21", "."}, "--rise"},
        BadCase{"riseWithoutWpm", {"play", "--rise", "5", "."}, "--rise"},
        BadCase{
            "volumeAboveFullScale", {"play", "--wpm", "20", "--volume", "6", "."}, "--volume -6"},
        BadCase{"volumeTooQuiet", {"play", "--wpm", "20", "--volume", "-61", "."}, "--volume"},
        BadCase{"volumeNotANumber", {"play", "--wpm", "20", "--volume", "loud", "."}, "--volume"},
        BadCase{"volumeWithoutWpm", {"play", "--volume", "-6", "."}, "--volume"},
        BadCase{"rateTooLow", {"play", "--wav", "-", "--rate", "7999", "."}, "--rate"},
        BadCase{"rateTooHigh", {"play", "--wav", "-", "--rate", "192001", "."}, "--rate"},
        BadCase{"rateWithoutWav", {"play", "--rate", "48000", "."}, "--rate"},
        BadCase{"sayRateTooSlow", {"say", "--rate", "-11", "hi"}, "--rate"},
        BadCase{"sayRateTooFast", {"say", "--rate", "11", "hi"}, "--rate"},
        BadCase{"sayRateNotANumber", {"say", "--rate", "slow", "hi"}, "--rate"},
        // Numbers that are no finite decimal number, named as such.
        BadCase{"volumeNaN",
                {"play", "--wpm", "20", "--volume", "nan", "."},
                "--volume: nan is not a finite number"},
        BadCase{"volumeMinusNaN",
                {"play", "--wpm", "20", "--volume", "-nan", "."},
                "--volume: -nan is not a finite number"},
        BadCase{"volumeMinusInf",
                {"play", "--wpm", "20", "--volume", "-inf", "."},
                "--volume: -inf is not a finite number"},
        BadCase{"volumeEmpty",
                {"play", "--wpm", "20", "--volume", "", "."},
                "--volume: an empty value is not a number"},
        BadCase{"volumeHex",
                {"play", "--wpm", "20", "--volume", "-0x6", "."},
                "--volume: -0x6 is not a decimal number"},
        BadCase{"riseNaN",
                {"play", "--wpm", "20", "--rise", "NaN", "."},
                "--rise: NaN is not a finite number"},
        BadCase{"riseInf",
                {"play", "--wpm", "20", "--rise", "inf", "."},
                "--rise: inf is not a finite number"},
        BadCase{
            "wpmTrailingLetters", {"play", "--wpm", "20abc", "."}, "--wpm: 20abc is not a number"},
        BadCase{"wpmHex", {"play", "--wpm", "0x14", "."}, "--wpm: 0x14 is not a decimal number"},
        BadCase{"wpmEmpty", {"play", "--wpm", "", "."}, "--wpm: an empty value is not a number"},
        BadCase{"toneHex",
                {"play", "--wpm", "20", "--tone", "0x2bc", "."},
                "--tone: 0x2bc is not a decimal number"},
        BadCase{"rateHex",
                {"play", "--wav", "-", "--rate", "0xac44", "."},
                "--rate: 0xac44 is not a decimal number"},
        BadCase{
            "sayRateEmpty", {"say", "--rate", "", "hi"}, "--rate: an empty value is not a number"},
        BadCase{
            "sayRateNaN", {"say", "--rate", "nan", "hi"}, "--rate: nan is not a finite number"}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers are read in decimal as written: leading zeros are only zeros (never octal), and a plus
// sign or a decimal exponent changes nothing. Each pair writes the same file.
struct SameNumberCase {
    const char* name;
    std::vector<std::string> written;
    std::vector<std::string> plain;
};

void PrintTo(const SameNumberCase& c, std::ostream* out)
{
    *out << c.name;
}

class SameNumber : public testing::TestWithParam<SameNumberCase> {};

TEST_P(SameNumber, WritesWhatThePlainNumberWrites)
{
    const auto written = [](const std::vector<std::string>& arguments) {
        std::vector<std::string> all = arguments;
        all.insert(all.begin() + 1, {"--wav", "-"});
        const ProgramRun run = runLexovo(all);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.out;
    };
    const std::string plain = written(GetParam().plain);
    ASSERT_GT(plain.size(), 44u);
    EXPECT_TRUE(written(GetParam().written) == plain);
}

INSTANTIATE_TEST_SUITE_P(
    Options, SameNumber,
    testing::Values(
        SameNumberCase{
            "wpmLeadingZero", {"play", "--wpm", "020", "."}, {"play", "--wpm", "20", "."}},
        SameNumberCase{"wpmPlus", {"play", "--wpm", "+20", "."}, {"play", "--wpm", "20", "."}},
        SameNumberCase{"farnsworthLeadingZero",
                       {"play", "--wpm", "20", "--farnsworth", "010", ". ."},
                       {"play", "--wpm", "20", "--farnsworth", "10", ". ."}},
        SameNumberCase{"toneLeadingZero",
                       {"play", "--wpm", "20", "--tone", "0700", "."},
                       {"play", "--wpm", "20", "--tone", "700", "."}},
        SameNumberCase{"riseLeadingZeroAndExponent",
                       {"play", "--wpm", "20", "--rise", "0.8e1", "."},
                       {"play", "--wpm", "20", "--rise", "8", "."}},
        SameNumberCase{"volumeLeadingZero",
                       {"play", "--wpm", "20", "--volume", "-010", "."},
                       {"play", "--wpm", "20", "--volume", "-10", "."}},
        SameNumberCase{
            "rateLeadingZero", {"play", "--rate", "044100", "."}, {"play", "--rate", "44100", "."}},
        SameNumberCase{"sayRateLeadingZero",
                       {"say", "--rate", "010", "hello"},
                       {"say", "--rate", "10", "hello"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- say --wav ----

using Files = FolderPerTest;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lexovo with a sound server that is not there.
ProgramRun withoutSoundServer(const std::vector<std::string>& arguments,
                              const std::string& input = {})
{
    std::vector<std::string> all{"PULSE_SERVER=unix:/nonexistent/pulse", kLexovo};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram("/usr/bin/env", all, input);
}

double secondsOf(const Wave& wave)
{
    return double(wave.samples.size()) / double(wave.rate);
}

// What say would speak, in a WAVE file at the voice's own rate, with no sound server: loud
// samples, more of them for a longer text and fewer for a faster voice.
TEST_F(Files, SayWritesSpeechWithoutASoundServer)
{
    const auto said = [&](const std::vector<std::string>& arguments, const std::string& input) {
        const ProgramRun run = withoutSoundServer(arguments, input);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run;
    };
    const Wave hello = parseWave(said({"say", "--wav", "-", "hello"}, "").out);
    EXPECT_EQ(hello.rate, 22050u);
    EXPECT_EQ(hello.channels, 1u);
    EXPECT_EQ(hello.bits, 16u);
    std::size_t loud = 0;
    for (const std::int16_t s : hello.samples)
        loud += std::abs(s) > 2000;
    EXPECT_GT(loud, hello.samples.size() / 10) << "the voice is not heard";

    const std::string file = path("speech.wav");
    const ProgramRun toFile = said({"say", "--wav", file, "hello there, how are you today"}, "");
    EXPECT_EQ(toFile.out, ""); // nothing shown: the words went into the file
    const Wave longer = parseWave(contentOf(file));
    EXPECT_EQ(longer.dataSize, 2 * longer.samples.size());
    EXPECT_GT(secondsOf(longer), 2 * secondsOf(hello));

    // Standard input line by line, one after the other; the window's rate unless told.
    const Wave lines = parseWave(said({"say", "--wav", "-"}, "hello\nhello\n").out);
    EXPECT_NEAR(secondsOf(lines), 2 * secondsOf(hello), 0.05);
    const Wave faster = parseWave(said({"say", "--rate", "5", "--wav", "-", "hello"}, "").out);
    const Wave asTheWindow =
        parseWave(said({"say", "--rate", "-5", "--wav", "-", "hello"}, "").out);
    EXPECT_EQ(asTheWindow.samples, hello.samples);
    EXPECT_LT(secondsOf(faster), 0.8 * secondsOf(hello));
}

// Not even a look for one: a sound server that is a socket of the test's own is never called.
TEST_F(Files, SayToAFileConnectsToNoSoundServer)
{
    const std::string socketPath = path("pulse");
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    const ProgramRun run =
        runProgram("/usr/bin/env", {"PULSE_SERVER=unix:" + socketPath, kLexovo, "say", "--wav",
                                    path("speech.wav"), "hello"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const int called = ::accept(server, nullptr, nullptr);
    EXPECT_LT(called, 0) << "lexovo looked for a sound server";
    if (called >= 0)
        ::close(called);
    ::close(server);
}

// A NUL byte in a line (which no argument can hold, only standard input) is passed over by say as
// encode passes it over: the rest of the line is still spoken, and the same words are shown.
TEST_F(Files, SayPassesOverANulByteAsEncodeDoes)
{
    for (const std::string& line :
         {std::string("\0hello world\n", 13), std::string("hello\0 wor\0ld\n", 14)}) {
        EXPECT_EQ(runLexovo({"encode", "--to", "nato"}, line).out,
                  "hotel echo lima lima oscar | whiskey oscar romeo lima delta \n");
        const ProgramRun said = runLexovo({"say", "--wav", "-"}, line);
        EXPECT_EQ(said.exitStatus, 0) << said.err;
        EXPECT_TRUE(said.out == runLexovo({"say", "--wav", "-"}, "hello world\n").out);
    }
}

// ---- referees ----

// A sound file's samples, mixed to one channel, through libsndfile.
std::vector<float> readSound(const std::string& path, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<float> frames(std::size_t(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    std::vector<float> mixed(std::size_t(info.frames));
    for (std::size_t i = 0; i < mixed.size(); ++i)
        for (int c = 0; c < info.channels; ++c)
            mixed[i] += frames[i * std::size_t(info.channels) + std::size_t(c)];
    return mixed;
}

// From the first sample above half the peak to the last, in seconds.
double soundingSeconds(const std::vector<float>& samples, int rate)
{
    float peak = 0;
    for (const float s : samples)
        peak = std::max(peak, std::abs(s));
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > peak / 2)
            first = std::min(first, i), last = i;
    return double(last - first) / rate;
}

struct RefereeCase {
    int wpm;
    int farnsworthWpm;
};

class Ebook2cw : public Files, public testing::WithParamInterface<RefereeCase> {};

// Debian's ebook2cw makes the same text at the same speed last as long: from the first tone to
// the end of the last, and as a whole (it ends with a word gap too, and a tenth of a second).
TEST_P(Ebook2cw, SameTextLastsAsLong)
{
    if (::access("/usr/bin/ebook2cw", X_OK) != 0)
        GTEST_SKIP() << "ebook2cw is not installed";
    const auto [wpm, farnsworth] = GetParam();
    const std::string text = "paris paris paris paris paris";
    std::vector<std::string> ours{"play",   "--wpm", std::to_string(wpm), "--wav", path("ours.wav"),
                                  "--text", text};
    std::string theirs = "cd '" + m_folder.string() + "' && HOME='" + m_folder.string() +
                         "' ebook2cw -w " + std::to_string(wpm) + " -f 700 -s 48000 -O -o ref";
    if (farnsworth > 0) {
        ours.insert(ours.end(), {"--farnsworth", std::to_string(farnsworth)});
        theirs += " -e " + std::to_string(farnsworth);
    }
    ASSERT_EQ(runLexovo(ours).exitStatus, 0);
    ASSERT_EQ(runProgram("/bin/sh", {"-c", theirs + " > /dev/null 2>&1"}, text + "\n").exitStatus,
              0);
    int ourRate = 0, theirRate = 0;
    const std::vector<float> our = readSound(path("ours.wav"), ourRate);
    const std::vector<float> their = readSound(path("ref0000.ogg"), theirRate);
    const double ourSounding = soundingSeconds(our, ourRate);
    const double theirSounding = soundingSeconds(their, theirRate);
    EXPECT_NEAR(ourSounding, theirSounding, 0.01 * theirSounding);
    EXPECT_NEAR(double(our.size()) / ourRate, double(their.size()) / theirRate,
                0.03 * double(their.size()) / theirRate);
    // PARIS itself: five words last 5 * 60 / s seconds at s words per minute overall.
    EXPECT_DOUBLE_EQ(double(our.size()) / ourRate, 300.0 / (farnsworth > 0 ? farnsworth : wpm));
}

INSTANTIATE_TEST_SUITE_P(Speeds, Ebook2cw,
                         testing::Values(RefereeCase{5, 0}, RefereeCase{20, 0}, RefereeCase{40, 0},
                                         RefereeCase{18, 5}),
                         [](const auto& info) {
                             return std::to_string(info.param.wpm) + "wpm" +
                                    (info.param.farnsworthWpm
                                         ? "_over" + std::to_string(info.param.farnsworthWpm)
                                         : std::string());
                         });

// Debian's multimon-ng reads a 20 WPM file back to the text.
TEST_F(Files, MultimonReadsTwentyWordsPerMinute)
{
    if (::access("/usr/bin/multimon-ng", X_OK) != 0)
        GTEST_SKIP() << "multimon-ng is not installed";
    ASSERT_EQ(
        runLexovo({"play", "--wpm", "20", "--wav", path("cq.wav"), "--text", "cq cq de lexovo k"})
            .exitStatus,
        0);
    const ProgramRun decoded =
        runProgram("/usr/bin/multimon-ng", {"-q", "-t", "wav", "-a", "MORSE_CW", path("cq.wav")});
    std::string text = decoded.out;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    EXPECT_EQ(text, "CQ CQ DE LEXOVO K");
}

} // namespace
