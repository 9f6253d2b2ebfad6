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
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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
    // Sound, its header claiming a rate the listener does not read.
    for (const std::uint32_t rate : {1u, 1'000'000'000u}) {
        const std::string file = path(std::to_string(rate) + "Hz.wav");
        writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, keyedSamples("e", 8000));
        std::string bytes = contents(file);
        for (int i = 0; i < 4; ++i) {
            bytes[std::size_t(24 + i)] = char((rate >> (8 * i)) & 0xFF);
            bytes[std::size_t(28 + i)] = char(((2 * std::uint64_t(rate)) >> (8 * i)) & 0xFF);
        }
        std::ofstream(file, std::ios::binary) << bytes;
    }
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
        {{"listen", path("1Hz.wav")},
         "",
         "lexovo: Cannot read \"" + path("1Hz.wav") +
             "\": its sample rate, 1 Hz, is not one it can be read at (8000 to 192000 Hz)\n"},
        {{"listen", path("1000000000Hz.wav")},
         "",
         "lexovo: Cannot read \"" + path("1000000000Hz.wav") +
             "\": its sample rate, 1000000000 Hz, is not one it can be read at (8000 to 192000 "
             "Hz)\n"},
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
    // What the terminal shows in the end: the text, the figure wiped by escape sequences (the
    // cursor saved and restored with ESC 7 and ESC 8, the rest of the line erased with ESC [K),
    // wherever among the words the figure was shown.
    const auto shown = [](const std::string& out) {
        std::string text;
        std::string line;
        std::size_t cursor = 0;
        std::size_t saved = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const char c = out[i];
            if (c == '\033' && i + 1 < out.size() && out[i + 1] == '[') {
                i = out.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
                if (i == std::string::npos)
                    break;
                if (out[i] == 'K')
                    line.resize(std::min(line.size(), cursor));
            } else if (c == '\033' && i + 1 < out.size()) {
                if (out[++i] == '7')
                    saved = cursor;
                else if (out[i] == '8')
                    cursor = saved;
            } else if (c == '\r') {
                cursor = 0;
            } else if (c == '\n') {
                text += line + '\n';
                line.clear();
                cursor = 0;
            } else {
                if (cursor < line.size())
                    line[cursor] = c;
                else
                    line += c;
                ++cursor;
            }
        }
        return text + line;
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

// Stereo and more channels as recordings come: a channel in opposite phase (a cable or a channel
// wired the wrong way round), in noise, weaker or silent, each channel's share of the tone given.
struct ChannelCase {
    const char* name;
    std::vector<float> gains; // each channel's share of the tone
    double snrDb = 0;         // independent white noise in each channel; 0: none
};

void PrintTo(const ChannelCase& c, std::ostream* out)
{
    *out << c.name;
}

class Channels : public ListenFiles, public testing::WithParamInterface<ChannelCase> {};

TEST_P(Channels, TheToneIsHeardWhateverTheChannelsDo)
{
    const ChannelCase& c = GetParam();
    constexpr int kRate = 16000;
    const std::vector<float> tone = keyedSamples("cq de 73", kRate);
    const std::size_t channels = c.gains.size();
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, float(noiseRmsFor(-6, c.snrDb, kRate)));
    std::vector<float> frames;
    for (const float s : tone)
        for (const float gain : c.gains)
            frames.push_back(gain * s + (c.snrDb != 0 ? noise(random) : 0.0f));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path("channels.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, frames.data(), sf_count_t(tone.size()));
    sf_close(file);
    const ProgramRun run = runProgram(kLexovo, {"listen", path("channels.wav")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "cq de 73\n");
}

INSTANTIATE_TEST_SUITE_P(Recordings, Channels,
                         testing::Values(ChannelCase{"opposite", {1, -1}},
                                         ChannelCase{"oppositeInNoise", {1, -1}, 10},
                                         ChannelCase{"oppositeAndWeaker", {-0.8f, 1}},
                                         ChannelCase{"leftSilent", {0, 1}},
                                         ChannelCase{"rightFortyDecibelsDown", {1, -0.01f}},
                                         ChannelCase{"copiesInNoise", {1, 1}, 10},
                                         ChannelCase{"fourCancellingInPairs", {1, -1, 1, -1}},
                                         ChannelCase{"fourTheFirstSilent", {0, 1, -1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListenFiles, SamplesThatAreNoNumbersAreSilence)
{
    // A float WAVE file with a NaN or an infinity among the tones: read as silence, and said so
    // with --verbose.
    const std::vector<float> tone = keyedSamples("cq de 73", 8000);
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        std::vector<float> samples = tone;
        const std::size_t inTheFirstDash = 8000 / 4 + 100;
        samples[inTheFirstDash] = bad;
        samples[samples.size() / 2] = bad;
        writeSound(path("bad.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, samples);
        const ProgramRun run = runProgram(kLexovo, {"listen", "--verbose", path("bad.wav")});
        EXPECT_EQ(run.exitStatus, 0) << bad;
        EXPECT_EQ(run.out, "cq de 73\n") << bad;
        EXPECT_NE(run.err.find("lexovo: 2 samples were not a number (NaN or infinity), taken as "
                               "silence\n"),
                  std::string::npos)
            << bad << ": " << run.err;
        EXPECT_EQ(runProgram(kLexovo, {"listen", path("bad.wav")}).err, "") << bad;
    }
}

TEST_F(ListenFiles, ADamagedMp3GivesWhatItHoldsAndOneLine)
{
    // Every 97th byte of the last two words spoiled: MPEG's decoder tells of each damaged frame
    // in its own words; listen says it once, in its own, and fails. What lies before the damage
    // comes out.
    writeSound(path("whole.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1,
               keyedSamples("paris paris paris paris", 44100));
    std::string bytes = contents(path("whole.mp3"));
    std::mt19937 random(11);
    for (std::size_t at = bytes.size() * 11 / 20; at < bytes.size(); at += 97)
        bytes[at] = char(random());
    std::ofstream(path("damaged.mp3"), std::ios::binary) << bytes;
    for (const bool fromStandardInput : {false, true}) {
        const ProgramRun run = fromStandardInput
                                   ? runProgram("/bin/sh", {"-c", "'" + kLexovo + "' listen - < '" +
                                                                      path("damaged.mp3") + "'"})
                                   : runProgram(kLexovo, {"listen", path("damaged.mp3")});
        const std::string named =
            fromStandardInput ? "standard input" : "\"" + path("damaged.mp3") + "\"";
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_EQ(run.out.substr(0, 12), "paris paris ") << run.out;
        EXPECT_EQ(run.err.substr(0, run.err.find(" at ")),
                  "lexovo: Cannot read all of " + named + ": the MPEG audio is damaged")
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// lexovo listen started for a test that feeds it as it goes or signals it: its standard input a
// pipe of the test's (or nothing), its output in files of the test's folder.
class Started {
public:
    Started(const std::vector<std::string>& arguments, const std::string& outPath,
            const std::string& errPath, bool pipedInput)
    {
        int in[2] = {-1, -1};
        if (pipedInput && ::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipedInput)
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The signals as a shell gives them, whatever this process does with them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> all{kLexovo};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&m_pid, kLexovo.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (pipedInput) {
            ::close(in[0]);
            m_input = in[1];
        }
        if (spawned != 0)
            throw std::runtime_error("cannot start lexovo");
    }
    ~Started()
    {
        closeInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Writes all of it to the program's standard input, waiting as the pipe fills.
    bool write(const char* bytes, std::size_t size)
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(m_input, bytes + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }
    // Waits until the program has taken everything written to it.
    void waitUntilTaken()
    {
        for (int waiting = 1; waiting > 0 && running();) {
            if (::ioctl(m_input, FIONREAD, &waiting) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void closeInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }
    bool running()
    {
        if (m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }
    void signal(int number) const { ::kill(m_pid, number); }
    // The exit status, or 1000 and the signal's number when a signal ended the program.
    int wait()
    {
        if (m_pid > 0 && ::waitpid(m_pid, &m_status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 1000 + WTERMSIG(m_status);
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_status = 0;
};

// The canonical WAVE header of a stream whose length is not known beforehand, as `lexovo play
// --wav -` writes it to a pipe: the largest sizes it can tell.
std::string streamHeader(int formatTag, int channels, int rate, int bitsPerSample)
{
    const auto number = [](std::uint64_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i, value >>= 8)
            text += char(value & 0xFF);
        return text;
    };
    const int blockAlign = channels * bitsPerSample / 8;
    return "RIFF" + number(0xFFFFFFFF, 4) + "WAVEfmt " + number(16, 4) + number(formatTag, 2) +
           number(channels, 2) + number(rate, 4) + number(std::uint64_t(rate) * blockAlign, 4) +
           number(blockAlign, 2) + number(bitsPerSample, 2) + "data" + number(0xFFFFFFFF - 36, 4);
}

std::string sixteenBit(const std::vector<float>& samples)
{
    std::string bytes;
    for (const float s : samples) {
        const auto value = std::int16_t(std::lround(s * 32767));
        bytes += char(value & 0xFF);
        bytes += char((value >> 8) & 0xFF);
    }
    return bytes;
}

// A stream longer than its header's length can tell is read to its end: past 4 GiB, in a little
// over four minutes of sound (256 channels of 64-bit samples), through a pipe.
TEST_F(ListenFiles, AStreamOfTheLargestLengthIsReadPastFourGibibytes)
{
    constexpr int kRate = 8000;
    constexpr std::size_t kChannels = 256;
    constexpr std::size_t kFrameBytes = kChannels * sizeof(double);
    const auto frames = [&](const std::vector<float>& samples) {
        std::vector<double> all;
        all.reserve(samples.size() * kChannels);
        for (const float s : samples)
            all.insert(all.end(), kChannels, double(s));
        return all;
    };
    const std::vector<double> first = frames(keyedSamples("cq", kRate));
    const std::vector<double> last = frames(keyedSamples("paris", kRate));
    const std::string header = streamHeader(3, int(kChannels), kRate, 64);
    const std::vector<double> quiet(512 * kChannels, 0.0); // 1 MiB
    const std::uint64_t firstEnds = header.size() + first.size() * sizeof(double);
    const std::uint64_t quietFrames =
        ((std::uint64_t(1) << 32) + (1 << 20) - firstEnds) / kFrameBytes;

    Started lexovo({"listen", "-"}, path("out"), path("err"), true);
    const auto write = [&](const void* bytes, std::size_t size) {
        return lexovo.write(static_cast<const char*>(bytes), size);
    };
    ASSERT_TRUE(write(header.data(), header.size()));
    ASSERT_TRUE(write(first.data(), first.size() * sizeof(double)));
    for (std::uint64_t written = 0; written < quietFrames;) {
        const std::uint64_t n = std::min<std::uint64_t>(512, quietFrames - written);
        ASSERT_TRUE(write(quiet.data(), n * kFrameBytes));
        written += n;
    }
    ASSERT_TRUE(write(last.data(), last.size() * sizeof(double)));
    lexovo.closeInput();
    EXPECT_EQ(lexovo.wait(), 0) << contents(path("err"));
    EXPECT_EQ(contents(path("out")), "cq paris\n");
}

// Ctrl+C, SIGTERM or a closed terminal while a file or a stream is read: what has been heard is
// printed, then the newline, and the status says which signal ended it (the shell's 128 and its
// number), as for a file not read to its end.
struct SignalCase {
    const char* name;
    int signal;
    int status;
    bool stream; // a pipe that stops giving, else a long file
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class Signals : public ListenFiles, public testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, PrintWhatWasHeardAndANewline)
{
    const SignalCase& c = GetParam();
    constexpr int kRate = 8000;
    // The last word is printed once the next begins, or at the end: two words, and time enough
    // to decide them.
    std::vector<float> samples = keyedSamples("paris paris", kRate);
    samples.resize(samples.size() + 4 * kRate, 0.0f);
    std::unique_ptr<Started> lexovo;
    if (c.stream) {
        // The words and quiet, then the stream stays open and gives nothing more.
        lexovo = std::make_unique<Started>(std::vector<std::string>{"listen", "-"}, path("out"),
                                           path("err"), true);
        const std::string bytes = streamHeader(1, 1, kRate, 16) + sixteenBit(samples);
        ASSERT_TRUE(lexovo->write(bytes.data(), bytes.size()));
        lexovo->waitUntilTaken();
    } else {
        // The words, then a day of quiet: a file with a hole, which takes no room on the disk.
        const std::string file = path("long.wav");
        writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, samples);
        std::string header = contents(file).substr(0, 44);
        ASSERT_EQ(header.substr(36, 4), "data");
        const std::uint64_t dataBytes = std::uint64_t(2) * kRate * 86400;
        for (int i = 0; i < 4; ++i) {
            header[std::size_t(4 + i)] = char(((36 + dataBytes) >> (8 * i)) & 0xFF);
            header[std::size_t(40 + i)] = char((dataBytes >> (8 * i)) & 0xFF);
        }
        {
            std::fstream rewritten(file, std::ios::in | std::ios::out | std::ios::binary);
            rewritten.write(header.data(), std::streamsize(header.size()));
        }
        fs::resize_file(file, 44 + dataBytes);
        lexovo = std::make_unique<Started>(std::vector<std::string>{"listen", file}, path("out"),
                                           path("err"), false);
        while (contents(path("out")).find("paris") == std::string::npos && lexovo->running())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lexovo->signal(c.signal);
    EXPECT_EQ(lexovo->wait(), c.status);
    EXPECT_EQ(contents(path("out")), "paris paris\n");
    EXPECT_EQ(contents(path("err")), "");
}

INSTANTIATE_TEST_SUITE_P(Reading, Signals,
                         testing::Values(SignalCase{"fileInterrupted", SIGINT, 130, false},
                                         SignalCase{"fileTerminated", SIGTERM, 143, false},
                                         SignalCase{"fileHungUp", SIGHUP, 129, false},
                                         SignalCase{"streamInterrupted", SIGINT, 130, true},
                                         SignalCase{"streamTerminated", SIGTERM, 143, true},
                                         SignalCase{"streamHungUp", SIGHUP, 129, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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
