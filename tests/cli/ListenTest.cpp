// lexovo listen, run as users run it: sound files of every layout it reads, made here with the
// keyer and libsndfile; standard input; every kind of bad file; and the window's own tones as
// `lexovo play --wav` writes them, read back to the text they came from.

#include "FolderPerTest.h"
#include "Keyer.h"
#include "MorseAlphabet.h"
#include "RunProgram.h"
#include "TestSignal.h"
#include "Translation.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace lexovo;
using namespace lexovo::morse;
namespace fs = std::filesystem;

namespace {

const std::string kLexovo = LEXOVO_PROGRAM;

std::string morseOf(const std::string& text)
{
    std::u16string morse;
    appendRendering(std::u16string(text.begin(), text.end()), CodeField::morse, morse);
    return {morse.begin(), morse.end()};
}

using ListenFiles = FolderPerTest;

// The samples of a text's Morse line (the engine's, or `line` when given), keyed at 25 WPM with
// a quarter second of quiet around it.
std::vector<float> keyedSamples(const std::string& text, int rate, double levelDbfs = -6,
                                const std::string& line = {})
{
    std::vector<std::unique_ptr<SampleSource>> parts;
    parts.push_back(std::make_unique<Silence>(rate, rate / 4));
    parts.push_back(std::make_unique<Keyer>(
        std::make_unique<MorseKeying>(line.empty() ? morseOf(text) : line, MorseSpeed{25}),
        ToneShape{.pitchHz = 700, .riseMs = 5, .levelDbfs = levelDbfs, .sampleRate = rate}));
    parts.push_back(std::make_unique<Silence>(rate, rate / 4));
    Sequence sound(std::move(parts));
    std::vector<float> samples;
    std::vector<float> block(4096);
    while (const std::size_t n = sound.read(block))
        samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    return samples;
}

// Writes mono samples as a sound file; with several channels, the first carries them and the
// rest `others` times them (0: silent).
void writeSound(const std::string& path, int format, int rate, int channels,
                const std::vector<float>& samples, float others = 0)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    ASSERT_TRUE(sf_format_check(&info)) << "libsndfile cannot write format " << std::hex << format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    frames.reserve(samples.size() * std::size_t(channels));
    for (const float s : samples) {
        frames.push_back(s);
        for (int c = 1; c < channels; ++c)
            frames.push_back(s * others);
    }
    ASSERT_EQ(sf_writef_float(file, frames.data(), sf_count_t(samples.size())),
              sf_count_t(samples.size()));
    sf_close(file);
}

std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Layout {
    const char* name;
    int format;
    int rate;
    int channels = 1;
    float others = 0; // the other channels' share of the tone
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

class Layouts : public ListenFiles, public testing::WithParamInterface<Layout> {};

TEST_P(Layouts, ReadsTheTextFromEveryLayout)
{
    const Layout& layout = GetParam();
    const std::string file = path(std::string(layout.name) + ".snd");
    writeSound(file, layout.format, layout.rate, layout.channels,
               keyedSamples("cq de 73", layout.rate), layout.others);
    const ProgramRun run = runProgram(kLexovo, {"listen", file});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "cq de 73\n");
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, Layouts,
    testing::Values(Layout{"wav_u8_8k", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000},
                    Layout{"wav_s16_11k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025},
                    Layout{"wav_s24_22k_stereo_left", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, 2},
                    Layout{"wav_s32_44k1", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100},
                    Layout{"wav_float_48k_stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 1},
                    Layout{"wav_double_96k", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 96000},
                    Layout{"wav_s16_192k_four_channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192000,
                           4, 0.5f},
                    Layout{"flac_s16_44k1", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
                    Layout{"flac_s24_96k_stereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, 1},
                    Layout{"ogg_vorbis_48k", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000},
                    Layout{"mp3_44k1", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListenFiles, ReadsStandardInputEvenFromAPipe)
{
    // WAV, FLAC and Ogg Vorbis through a pipe: their readers look back at their start, which is
    // kept for them.
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                             SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
        const std::string file = path("input");
        writeSound(file, format, 16000, 1, keyedSamples("sos", 16000));
        const ProgramRun run =
            runProgram("/bin/sh", {"-c", "cat '" + file + "' | '" + kLexovo + "' listen -"});
        EXPECT_EQ(run.out, "sos\n") << std::hex << format << ": " << run.err;
        EXPECT_EQ(run.exitStatus, 0);
    }
}

TEST_F(ListenFiles, MorseAndVerbose)
{
    const std::string file = path("cq.wav");
    writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, keyedSamples("cq 5", 8000));
    const ProgramRun morse = runProgram(kLexovo, {"listen", "--morse", file});
    EXPECT_EQ(morse.out, "-.-.  --.-  | .....  \n");
    // The Morse line goes on into decode as it is.
    const ProgramRun decoded = runProgram(kLexovo, {"decode", "--from", "morse"}, morse.out);
    EXPECT_EQ(decoded.out, "cq 5\n");
    const ProgramRun verbose = runProgram(kLexovo, {"listen", "--verbose", file});
    EXPECT_EQ(verbose.out, "cq 5\n");
    EXPECT_NE(verbose.err.find("a tone at 700 Hz, 25 WPM"), std::string::npos) << verbose.err;
}

TEST_F(ListenFiles, EveryBadFileGivesOneLineAndStatusOne)
{
    fs::create_directories(path("a folder"));
    std::ofstream(path("empty.wav")).close();
    std::ofstream(path("notes.txt")) << "not a sound at all\n";
    // A WAVE file's first bytes, then nothing that makes sense.
    std::ofstream(path("fake.wav"), std::ios::binary)
        << std::string("RIFF\x24\x00\x00\x00WAVEfmt garbage", 23);
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string message;
    } cases[] = {
        {{"listen", path("missing.wav")},
         "",
         "lexovo: Cannot read \"" + path("missing.wav") + "\": no such file.\n"},
        {{"listen", path("a folder")},
         "",
         "lexovo: Cannot read \"" + path("a folder") + "\": it is a folder.\n"},
        {{"listen", path("empty.wav")},
         "",
         "lexovo: Cannot read \"" + path("empty.wav") + "\": the file is empty.\n"},
        {{"listen", path("notes.txt")},
         "",
         "lexovo: Cannot read \"" + path("notes.txt") +
             "\": not a sound file (WAV, FLAC, Ogg Vorbis or MP3)\n"},
        {{"listen", path("fake.wav")},
         "",
         "lexovo: Cannot read \"" + path("fake.wav") +
             "\": not a sound file (WAV, FLAC, Ogg Vorbis or MP3)\n"},
        {{"listen", "-"}, "", "lexovo: Cannot read standard input: it is empty.\n"},
        {{"listen", "-"},
         "plain words\n",
         "lexovo: Cannot read standard input: not a sound file (WAV, FLAC, Ogg Vorbis or MP3)\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(kLexovo, c.arguments, c.input);
        EXPECT_EQ(run.exitStatus, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // And a usage error, status 2: two files named.
    EXPECT_EQ(runProgram(kLexovo, {"listen", path("notes.txt"), path("empty.wav")}).exitStatus, 2);
}

TEST_F(ListenFiles, AFileCutShortGivesWhatItHolds)
{
    // Two words, the file cut in the middle of the second: the first comes out whole.
    const std::vector<float> samples = keyedSamples("paris lexovo", 8000);
    const std::string whole = path("whole.wav");
    writeSound(whole, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, samples);
    const std::string bytes = contents(whole);
    const auto firstWordEnds = std::size_t(44 + 2 * (0.25 + (31 + 19) * 0.048) * 8000);
    std::ofstream(path("cut.wav"), std::ios::binary)
        << bytes.substr(0, firstWordEnds + 2 * 8000 / 2);
    const ProgramRun run = runProgram(kLexovo, {"listen", path("cut.wav")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 6), "paris ") << run.out;
    // A FLAC file cut short as well.
    writeSound(path("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, samples);
    const std::string flac = contents(path("whole.flac"));
    std::ofstream(path("cut.flac"), std::ios::binary) << flac.substr(0, flac.size() * 3 / 4);
    const ProgramRun cutFlac = runProgram(kLexovo, {"listen", path("cut.flac")});
    EXPECT_EQ(cutFlac.exitStatus, 0) << cutFlac.err;
    EXPECT_EQ(cutFlac.out.substr(0, 6), "paris ") << cutFlac.out;
}

TEST_F(ListenFiles, ALongFileShowsProgressOnATerminal)
{
    // A recording of a minute and more: on a terminal (script(1) gives the program one), how far
    // the listening has come shows on standard error, beside the text when that goes to the
    // same terminal, on a line of its own when the text goes to a file; a short one shows none.
    std::vector<float> samples = keyedSamples("cq cq de lexovo", 8000);
    samples.resize(std::size_t(72 * 8000), 0.0f);
    writeSound(path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, samples);
    writeSound(path("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
               keyedSamples("cq", 8000));
    const auto onTerminal = [&](const std::string& command) {
        return runProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"});
    };
    // What the terminal shows in the end: the text, the figure wiped by escape sequences.
    const auto shown = [](const std::string& out) {
        std::string text;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] != '\033')
                text += out[i];
            else if (i + 1 < out.size() && out[i + 1] == '[')
                i = out.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
            else
                ++i; // ESC 7, ESC 8
            if (i == std::string::npos)
                break;
        }
        return text;
    };
    const ProgramRun beside = onTerminal("'" + kLexovo + "' listen '" + path("long.wav") + "'");
    EXPECT_EQ(beside.exitStatus, 0);
    EXPECT_NE(shown(beside.out).find("cq cq de lexovo"), std::string::npos) << beside.out;
    EXPECT_NE(beside.out.find(" of 1:12 ("), std::string::npos) << beside.out;
    const ProgramRun apart =
        onTerminal("'" + kLexovo + "' listen '" + path("long.wav") + "' > '" + path("text") + "'");
    EXPECT_NE(apart.out.find("lexovo: listening, "), std::string::npos) << apart.out;
    EXPECT_EQ(contents(path("text")), "cq cq de lexovo\n");
    const ProgramRun brief = onTerminal("'" + kLexovo + "' listen '" + path("short.wav") + "'");
    EXPECT_EQ(brief.out.find(" of "), std::string::npos) << brief.out;
    EXPECT_NE(brief.out.find("cq"), std::string::npos) << brief.out;
}

// The window's own tones, as `lexovo play --wav` writes them, read back to the text.
class WindowTones : public ListenFiles, public testing::WithParamInterface<const char*> {};

TEST_P(WindowTones, PlayWavReadsBackToTheSameText)
{
    const std::string text = GetParam();
    const std::string file = path("played.wav");
    ASSERT_EQ(runProgram(kLexovo, {"play", "--wav", file, "--text", text}).exitStatus, 0);
    const ProgramRun run = runProgram(kLexovo, {"listen", file});
    EXPECT_EQ(run.out, text + "\n") << run.err;
    EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, WindowTones,
                         testing::Values("sos 1 a", "e", "t", "0", "to be or not", "a  b",
                                         "the quick brown fox jumps over the lazy dog 1234567890"));

TEST_F(ListenFiles, PrintsTheSignsSentOnTheAir)
{
    // A callsign with a stroke, a question, the break and procedure signs, as operators key
    // them: printed as they are written down, and as their codes with --morse.
    const std::string text = "dl/w1aw? = 5nn, tu <AR> <SK>";
    const std::string line = morseLineOf(text);
    const std::string file = path("signs.wav");
    writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, keyedSamples(text, 8000, -6, line));
    const ProgramRun run = runProgram(kLexovo, {"listen", file});
    EXPECT_EQ(run.out, text + "\n") << run.err;
    const ProgramRun morse = runProgram(kLexovo, {"listen", "--morse", file});
    EXPECT_EQ(morse.out, line + "\n") << morse.err;
}

// What `lexovo play --wav` writes at a speed (--wpm) or in the window's tones at another rate,
// read back to the text.
struct PlayedCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const PlayedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlayedSounds : public ListenFiles, public testing::WithParamInterface<PlayedCase> {};

TEST_P(PlayedSounds, ReadBackToTheSameText)
{
    const std::string text = "cq de lexovo 73";
    std::vector<std::string> arguments{"play", "--wav", path("played.wav"), "--text", text};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    ASSERT_EQ(runProgram(kLexovo, arguments).exitStatus, 0);
    const ProgramRun run = runProgram(kLexovo, {"listen", path("played.wav")});
    EXPECT_EQ(run.out, text + "\n") << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, PlayedSounds,
    testing::Values(PlayedCase{"wpm5", {"--wpm", "5"}}, PlayedCase{"wpm20", {"--wpm", "20"}},
                    PlayedCase{"wpm40_8k", {"--wpm", "40", "--rate", "8000"}},
                    PlayedCase{"farnsworth18over5", {"--wpm", "18", "--farnsworth", "5"}},
                    PlayedCase{
                        "quiet_2000Hz_192k",
                        {"--wpm", "25", "--tone", "2000", "--volume", "-40", "--rate", "192000"}},
                    PlayedCase{"window_8k", {"--rate", "8000"}},
                    PlayedCase{"window_96k", {"--rate", "96000"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListenFiles, WindowTonesThroughAPipeAndInNoise)
{
    // Straight from play to listen; then the same sound quieter and in noise, as a microphone
    // in a room would hear the window.
    const ProgramRun piped =
        runProgram("/bin/sh", {"-c", "'" + kLexovo + "' play --wav - --text 'cq de lexovo' | '" +
                                         kLexovo + "' listen -"});
    EXPECT_EQ(piped.out, "cq de lexovo\n") << piped.err;

    const std::string played = path("played.wav");
    ASSERT_EQ(runProgram(kLexovo, {"play", "--wav", played, "--text", "hello world"}).exitStatus,
              0);
    SF_INFO info{};
    SNDFILE* in = sf_open(played.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    std::vector<float> samples(std::size_t(info.frames));
    sf_readf_float(in, samples.data(), info.frames);
    sf_close(in);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 0.01f);
    for (float& s : samples)
        s = 0.05f * s + noise(random);
    writeSound(path("room.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, info.samplerate, 1, samples);
    const ProgramRun run = runProgram(kLexovo, {"listen", path("room.wav")});
    EXPECT_EQ(run.out, "hello world\n") << run.err;
}

TEST_F(ListenFiles, WindowTonesAfterALongQuiet)
{
    // A microphone hears seconds of quiet or of a room's noise before the window plays: the
    // listener has let go of that by the time the first tone comes, and still reads the tones as
    // the window's.
    const std::string played = path("played.wav");
    ASSERT_EQ(runProgram(kLexovo, {"play", "--wav", played, "--text", "cq de l"}).exitStatus, 0);
    SF_INFO info{};
    SNDFILE* in = sf_open(played.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    std::vector<float> tones(std::size_t(info.frames));
    sf_readf_float(in, tones.data(), info.frames);
    sf_close(in);
    for (const float noiseRms : {0.0f, 0.005f}) {
        std::vector<float> samples(std::size_t(info.samplerate) * 4, 0.0f);
        samples.insert(samples.end(), tones.begin(), tones.end());
        std::mt19937 random(5);
        std::normal_distribution<float> noise(0, std::max(noiseRms, 1e-9f));
        for (float& s : samples)
            s = 0.1f * s + (noiseRms > 0 ? noise(random) : 0.0f);
        writeSound(path("late.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, info.samplerate, 1, samples);
        const ProgramRun run = runProgram(kLexovo, {"listen", path("late.wav")});
        EXPECT_EQ(run.out, "cq de l\n") << "noise of rms " << noiseRms << "\n" << run.err;
    }
}

TEST(ListenManners, EncodingStillLoadsNoSoundLibrary)
{
    // Listening's libraries are the listening module's alone.
    const ProgramRun run =
        runProgram(kLexovo, {"encode", "--to", "morse", "sos"}, {}, {"LD_DEBUG=files"});
    EXPECT_NE(run.err.find("libc.so"), std::string::npos) << "LD_DEBUG said nothing";
    for (const char* library : {"libsndfile", "libfftw3", "lexovo-cli-listen"})
        EXPECT_EQ(run.err.find(library), std::string::npos) << library;
}

} // namespace
