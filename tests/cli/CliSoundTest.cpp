// lexovo against the window's own code where the two must agree sample for sample or letter for
// letter: the WAVE file it writes, and the lower case the fields give what reaches them.
#include "MorsePlayback.h"
#include "MorseSamples.h"
#include "RunProgram.h"
#include "Utf8.h"
#include "WordHighlighter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QtTest>

extern char** environ;

using namespace lexovo;

namespace {

const std::string kLexovo = LEXOVO_PROGRAM;
// A Morse line of five slots, and the bytes of its samples in a WAVE file.
const std::string kLine = ". - .";
constexpr std::size_t kLineBytes = 5 * 26460 * 2;

std::uint32_t le(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// Where tones begin in a recording: a sample that ends a silence of at least eight samples
// (or the start) and is followed by sound. Each tone's first sample is 0, its second not.
std::vector<std::int64_t> onsets(const std::vector<std::int16_t>& pcm)
{
    std::vector<std::int64_t> found;
    std::int64_t silent = 8;
    for (std::size_t i = 0; i + 1 < pcm.size(); ++i) {
        if (pcm[i] == 0 && pcm[i + 1] != 0 && silent >= 8)
            found.push_back(std::int64_t(i));
        silent = pcm[i] == 0 ? silent + 1 : 0;
    }
    return found;
}

// A WAVE header written before the length is known, into a file that can be rewritten: 36 bytes
// longer than the canonical one, with room for the 64-bit sizes of a file past 4 GiB.
constexpr std::size_t kHeaderWithRoom = 80;

// Where a WAVE file's chunks stand: "fmt " and "data" found by walking the chunks after "WAVE"
// (none when the file is too short or not a WAVE file).
struct WaveChunks {
    std::size_t format = 0; // the format chunk's head
    std::size_t data = 0;   // the data chunk's head; the samples follow its 8 bytes
};

WaveChunks chunksOf(const std::string& wav)
{
    WaveChunks chunks;
    if (wav.size() < 12 || wav.substr(8, 4) != "WAVE")
        return chunks;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::string id = wav.substr(at, 4);
        if (id == "fmt ")
            chunks.format = at;
        if (id == "data") {
            chunks.data = at;
            break;
        }
        at += 8 + le(wav, at + 4, 4);
    }
    return chunks;
}

// The samples of a WAVE file's data, or of standard output's.
std::vector<std::int16_t> samplesOf(const std::string& wav)
{
    const std::size_t data = chunksOf(wav).data + 8;
    std::vector<std::int16_t> pcm((wav.size() - std::min(wav.size(), data)) / 2);
    std::memcpy(pcm.data(), wav.data() + data, pcm.size() * 2);
    return pcm;
}

std::vector<std::int16_t> lineSamples(const QString& line)
{
    MorseSampleSource source(line, MorseSounds::lookUp(findWaveSound));
    std::vector<std::int16_t> samples(std::size_t(source.totalSamples()));
    source.read(samples);
    return samples;
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Why a file is not a whole WAVE file of dataBytes of samples (any length when negative): its
// header must tell the lengths the file really has. Empty when it is one.
QString wholeWaveProblem(const std::string& path, std::int64_t dataBytes = -1)
{
    const std::string wav = contentOf(path);
    const WaveChunks chunks = chunksOf(wav);
    if (wav.substr(0, 4) != "RIFF" || chunks.format == 0 || chunks.data == 0)
        return QStringLiteral("no WAVE header (%1 bytes)").arg(wav.size());
    const std::size_t samples = chunks.data + 8;
    if (le(wav, 4, 4) != wav.size() - 8 || le(wav, chunks.data + 4, 4) != wav.size() - samples)
        return QStringLiteral("header says %1 and %2 bytes for a file of %3")
            .arg(le(wav, 4, 4))
            .arg(le(wav, chunks.data + 4, 4))
            .arg(wav.size());
    if (dataBytes >= 0 && std::int64_t(wav.size() - samples) != dataBytes)
        return QStringLiteral("%1 bytes of samples, not %2")
            .arg(wav.size() - samples)
            .arg(dataBytes);
    return {};
}

// A normal user to run the program as, when the tests run as root: the test suite's own user,
// or else "nobody".
struct User {
    uid_t uid;
    gid_t gid;
};

std::optional<User> otherUser()
{
    if (::geteuid() != 0)
        return std::nullopt;
    if (const passwd* user = ::getpwnam("lexovo-test"))
        return User{user->pw_uid, user->pw_gid};
    return User{65534, 65534};
}

// lexovo started with a pipe for its standard input, which the test writes as it likes, and its
// standard error kept in a file; as the test's user, or as another one.
class StartedProgram {
public:
    StartedProgram(std::vector<std::string> arguments, const std::string& errorFile,
                   std::optional<User> user = std::nullopt, const std::string& outputFile = {})
    {
        if (user)
            arguments.insert(arguments.begin(),
                             {"setpriv", "--reuid=" + std::to_string(user->uid),
                              "--regid=" + std::to_string(user->gid), "--clear-groups", "--"});
        int in[2];
        if (::pipe(in) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (!outputFile.empty())
            posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0666);
        posix_spawn_file_actions_addclose(&actions, in[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        m_input = in[1];
        if (spawned != 0)
            throw std::runtime_error("cannot start " + arguments.front());
    }
    ~StartedProgram()
    {
        closeInput();
        if (m_status < 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }
    void write(const std::string& bytes)
    {
        if (::write(m_input, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            QFAIL("cannot write the program's input");
    }
    void closeInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }
    bool ended() { return m_status >= 0 || ::waitpid(m_pid, &m_status, WNOHANG) == m_pid; }
    // The program's wait status, once it has ended (within the time given).
    std::optional<int> waitForEnd(int timeoutMs = 20000)
    {
        [[maybe_unused]] const bool ended =
            QTest::qWaitFor([&] { return this->ended(); }, timeoutMs);
        return m_status < 0 ? std::nullopt : std::optional(m_status);
    }
    // Bytes the program has handed to the system to write, anywhere.
    std::int64_t bytesWritten() const
    {
        std::ifstream io("/proc/" + std::to_string(m_pid) + "/io");
        for (std::string key; io >> key;) {
            std::int64_t value = 0;
            io >> value;
            if (key == "wchar:")
                return value;
        }
        return 0;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_status = -1;
};

// Reads a FIFO as the program writes into it, when asked and up to a limit. It is opened before
// the program starts, so that the program finds a reader; the test's own writing end keeps it
// from seeming to end before the program has opened it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path, std::size_t limit = SIZE_MAX) : m_limit(limit)
    {
        if (path.empty())
            return;
        m_read = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_hold = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoReader()
    {
        for (const int fd : {m_read, m_hold})
            if (fd >= 0)
                ::close(fd);
    }

    // What has come so far, up to the limit.
    std::size_t read()
    {
        char buffer[1 << 16];
        while (m_read >= 0 && m_data.size() < m_limit) {
            const ssize_t n =
                ::read(m_read, buffer, std::min(sizeof buffer, m_limit - m_data.size()));
            if (n <= 0)
                break;
            m_data.append(buffer, std::size_t(n));
        }
        return m_data.size();
    }
    // Everything, once the program has ended.
    void readToTheEnd()
    {
        if (m_hold >= 0)
            ::close(m_hold);
        m_hold = -1;
        read();
    }
    const std::string& data() const { return m_data; }

private:
    std::size_t m_limit;
    int m_read = -1;
    int m_hold = -1;
    std::string m_data;
};

// Where `play --wav` may be asked to write, made in a folder of the test's own.
enum class Target { newFile, existingFile, symbolicLink, fifo, device };

struct TargetPlace {
    std::string path;   // what the program is given
    std::string target; // what it ends up writing (a link's target)
    struct stat before {};
    QStringList entriesBefore;
};

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class CliSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The WAVE file: the canonical 44-byte header for 44100 Hz mono 16-bit PCM, and after it
    // exactly the samples the window plays, its tones starting on the 600/300 ms grid.
    void waveFileHoldsTheWindowsSamples_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<qint64>>("gridOnsets"); // in samples
        const qint64 slot = 26460, bar = 13230;
        QTest::newRow("dot") << QStringLiteral(".") << QList<qint64>{0};
        QTest::newRow("dash") << QStringLiteral("-") << QList<qint64>{0};
        QTest::newRow("sos") << QStringLiteral("...  ---  ...  ")
                             << QList<qint64>{0,        slot,      2 * slot,  5 * slot, 6 * slot,
                                              7 * slot, 10 * slot, 11 * slot, 12 * slot};
        QTest::newRow("wordBar") << QStringLiteral(".-  | -...  ") << QList<qint64>{0,
                                                                                    slot,
                                                                                    5 * slot + bar,
                                                                                    6 * slot + bar,
                                                                                    7 * slot + bar,
                                                                                    8 * slot + bar};
        QTest::newRow("othersTakeNoTime")
            << QStringLiteral("x.y|.") << QList<qint64>{0, slot + bar};
        QTest::newRow("silenceOnly") << QStringLiteral(" |") << QList<qint64>{};
    }
    void waveFileHoldsTheWindowsSamples()
    {
        QFETCH(QString, line);
        QFETCH(QList<qint64>, gridOnsets);
        const ProgramRun run =
            runProgram(kLexovo, {"play", "--wav", "-", "--", line.toStdString()});
        QCOMPARE(run.exitStatus, 0);
        QCOMPARE(QString::fromStdString(run.err), QString());
        const std::string& wav = run.out;
        QVERIFY(wav.size() >= 44);
        // Morse needs no "--" before it, whatever it starts with.
        QVERIFY(runProgram(kLexovo, {"play", "--wav", "-", line.toStdString()}).out == wav);

        MorseSampleSource source(line, MorseSounds::lookUp(findWaveSound));
        std::vector<std::int16_t> expected(std::size_t(source.totalSamples()));
        QCOMPARE(source.read(expected), expected.size());

        const std::uint32_t dataBytes = std::uint32_t(expected.size() * 2);
        QCOMPARE(wav.substr(0, 4), std::string("RIFF"));
        QCOMPARE(le(wav, 4, 4), 36 + dataBytes);
        QCOMPARE(wav.substr(8, 8), std::string("WAVEfmt "));
        QCOMPARE(le(wav, 16, 4), 16u);    // format chunk size
        QCOMPARE(le(wav, 20, 2), 1u);     // PCM
        QCOMPARE(le(wav, 22, 2), 1u);     // mono
        QCOMPARE(le(wav, 24, 4), 44100u); // sample rate
        QCOMPARE(le(wav, 28, 4), 88200u); // byte rate
        QCOMPARE(le(wav, 32, 2), 2u);     // block align
        QCOMPARE(le(wav, 34, 2), 16u);    // bits per sample
        QCOMPARE(wav.substr(36, 4), std::string("data"));
        QCOMPARE(le(wav, 40, 4), dataBytes);
        QCOMPARE(wav.size(), 44 + std::size_t(dataBytes));

        std::vector<std::int16_t> written(expected.size());
        std::memcpy(written.data(), wav.data() + 44, dataBytes);
        QVERIFY(written == expected);
        const std::vector<std::int64_t> found = onsets(written);
        QCOMPARE(QList<qint64>(found.begin(), found.end()), gridOnsets);
        QList<qint64> timeLine;
        for (const MorseTone& tone : morseTimeLine(line, MorseSounds::lookUp(findWaveSound)).tones)
            timeLine << tone.onset;
        QCOMPARE(timeLine, gridOnsets);
    }

    // Lines from standard input follow one another on the grid; a file gets the same samples.
    // Standard input's length is not known when the header goes out: a pipe's header gives the
    // largest lengths it can hold, which readers take as "to the end of the data", and a file's
    // header, written with room for a length past 4 GiB, gets the real ones at the end.
    void waveFileOfSeveralLines()
    {
        const ProgramRun piped = runProgram(kLexovo, {"play", "--wav", "-"}, ".\n-\n");
        MorseSampleSource dot(QStringLiteral("."), MorseSounds::lookUp(findWaveSound));
        MorseSampleSource dash(QStringLiteral("-"), MorseSounds::lookUp(findWaveSound));
        QCOMPARE(piped.out.size(),
                 std::size_t(44 + 2 * (dot.totalSamples() + dash.totalSamples())));
        const std::vector<std::int16_t> pcm = samplesOf(piped.out);
        QCOMPARE(onsets(pcm), (std::vector<std::int64_t>{0, dot.totalSamples()}));
        QCOMPARE(le(piped.out, 4, 4), 0xFFFFFFFFu);
        QCOMPARE(le(piped.out, 40, 4), 0xFFFFFFFFu - 36);

        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("tones.wav")).toStdString();
        const ProgramRun toFile = runProgram(kLexovo, {"play", "--wav", path}, ".\n-\n");
        QCOMPARE(toFile.exitStatus, 0);
        QCOMPARE(wholeWaveProblem(path, std::int64_t(pcm.size() * 2)), QString());
        QVERIFY(samplesOf(contentOf(path)) == pcm);
        // The same format; the file's header has room for a length past 4 GiB.
        const std::string file = contentOf(path);
        QCOMPARE(file.substr(chunksOf(file).format, 24), piped.out.substr(12, 24));
        QCOMPARE(file.size(), kHeaderWithRoom + pcm.size() * 2);
    }

    // The file is written as the input comes, within a line too: what a piece of the input gives
    // is out before the next piece arrives, and the pieces' sounds laid end to end are the line's.
    void waveFileIsWrittenAsTheInputComes()
    {
        QTemporaryDir dir;
        const std::string out = dir.filePath(QStringLiteral("out.wav")).toStdString();
        StartedProgram program({kLexovo, "play", "--wav", "-"},
                               dir.filePath(QStringLiteral("err")).toStdString(), std::nullopt,
                               out);
        std::string line;
        for (const std::string piece : {"-", " .", "-", "|-", "-- ", ".x", "-"}) {
            program.write(piece);
            line += piece;
            const std::size_t expected =
                kHeaderWithRoom + 2 * lineSamples(QString::fromStdString(line)).size();
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return QFileInfo(QString::fromStdString(out)).size() ==
                                    qint64(expected);
                         },
                         10000),
                     qPrintable(QStringLiteral("after \"%1\": %2 bytes written, not %3")
                                    .arg(QString::fromStdString(line))
                                    .arg(QFileInfo(QString::fromStdString(out)).size())
                                    .arg(expected)));
        }
        program.write("\n");
        program.closeInput();
        const std::optional<int> status = program.waitForEnd();
        QVERIFY(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const std::vector<std::int16_t> whole = lineSamples(QString::fromStdString(line));
        QCOMPARE(wholeWaveProblem(out, std::int64_t(whole.size() * 2)), QString());
        QVERIFY(samplesOf(contentOf(out)) == whole);
    }

    // Wherever the file goes, what was there is the user's: a file, a device, a FIFO or a
    // symbolic link is written into, as asked, never replaced; only a new file becomes the WAVE
    // file itself. Run as root and as a normal user.
    void waveGoesWhereAsked_data() { targetRows(false); }
    void waveGoesWhereAsked()
    {
        QFETCH(int, target);
        QFETCH(bool, asOtherUser);
        const Target kind = Target(target);
        const std::optional<User> user = asOtherUser ? otherUser() : std::nullopt;
        if ((asOtherUser && !user) || (kind == Target::device && ::geteuid() != 0))
            QSKIP("needs root");
        QTemporaryDir dir, logs;
        const TargetPlace place = makeTarget(kind, dir.path(), user);
        if (QTest::currentTestFailed())
            return;
        FifoReader fifo(kind == Target::fifo ? place.path : std::string());
        StartedProgram program({kLexovo, "play", "--wav", place.path},
                               logs.filePath(QStringLiteral("err")).toStdString(), user);
        program.write(kLine + "\n");
        program.closeInput();
        QVERIFY(QTest::qWaitFor(
            [&] {
                fifo.read();
                return program.ended();
            },
            20000));
        fifo.readToTheEnd();
        const std::optional<int> status = program.waitForEnd();
        QVERIFY(status && WIFEXITED(*status));
        QCOMPARE(contentOf(logs.filePath(QStringLiteral("err")).toStdString()), std::string());
        QCOMPARE(WEXITSTATUS(*status), 0);

        checkStillStanding(kind, place);
        if (QTest::currentTestFailed())
            return;
        const std::vector<std::int16_t> samples = lineSamples(QString::fromStdString(kLine));
        if (kind == Target::fifo) {
            QCOMPARE(fifo.data().size(), 44 + kLineBytes);
            QVERIFY(samplesOf(fifo.data()) == samples);
        } else if (kind != Target::device) {
            QCOMPARE(wholeWaveProblem(place.target, kLineBytes), QString());
            QVERIFY(samplesOf(contentOf(place.target)) == samples);
        }
        QStringList entries = place.entriesBefore;
        if (kind == Target::newFile) {
            entries = QStringList{QStringLiteral("tones.wav")};
            struct stat made {};
            QVERIFY(::stat(place.path.c_str(), &made) == 0);
            QCOMPARE(made.st_uid, user ? user->uid : ::geteuid()); // made by whom it ran as
        }
        QCOMPARE(entriesOf(dir.path()), entries); // nothing else beside it
    }

    // A signal that ends the program part-way (Ctrl+C, SIGTERM, a closed terminal) leaves no
    // broken file and takes nothing of the user's: a new file is removed, a file written in place
    // is kept with the samples written so far and a header that says so, and a device, FIFO or
    // link stays as it was. The signal comes once the file is part-written, the input still open;
    // a FIFO's reader takes part of the line and then waits, so that the program is stopped in
    // the middle of writing it.
    void interruptedWaveLeavesNothingBroken_data() { targetRows(true); }
    void interruptedWaveLeavesNothingBroken()
    {
        QFETCH(int, target);
        QFETCH(bool, asOtherUser);
        QFETCH(int, signal);
        const Target kind = Target(target);
        const std::optional<User> user = asOtherUser ? otherUser() : std::nullopt;
        if ((asOtherUser && !user) || (kind == Target::device && ::geteuid() != 0))
            QSKIP("needs root");
        QTemporaryDir dir, logs;
        const TargetPlace place = makeTarget(kind, dir.path(), user);
        if (QTest::currentTestFailed())
            return;
        constexpr std::size_t kFifoTakes = 100'000;
        FifoReader fifo(kind == Target::fifo ? place.path : std::string(), kFifoTakes);
        StartedProgram program({kLexovo, "play", "--wav", place.path},
                               logs.filePath(QStringLiteral("err")).toStdString(), user);
        program.write(kLine + "\n");
        if (kind == Target::fifo)
            program.closeInput(); // the FIFO alone holds the program up
        const bool partWritten = QTest::qWaitFor(
            [&] {
                if (kind == Target::fifo)
                    return fifo.read() >= kFifoTakes;
                return program.bytesWritten() >= std::int64_t(44 + kLineBytes);
            },
            10000);
        QVERIFY2(partWritten, "nothing was written while the input went on");

        ::kill(program.pid(), signal);
        const std::optional<int> status = program.waitForEnd();
        QVERIFY2(status, "the signal did not end the program");
        QVERIFY(WIFSIGNALED(*status));
        QCOMPARE(WTERMSIG(*status), signal);
        QCOMPARE(contentOf(logs.filePath(QStringLiteral("err")).toStdString()), std::string());

        checkStillStanding(kind, place);
        if (QTest::currentTestFailed())
            return;
        if (kind == Target::fifo)
            QCOMPARE(fifo.data().substr(0, 4), std::string("RIFF"));
        if (kind == Target::existingFile || kind == Target::symbolicLink)
            QCOMPARE(wholeWaveProblem(place.target, kLineBytes), QString());
        QCOMPARE(entriesOf(dir.path()), place.entriesBefore); // no new file, whole or part
    }

    // A write that fails part-way leaves no broken file either, and the message names the file
    // and gives the system's words for what went wrong.
    void failedWaveLeavesNothingBroken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("full device") << QStringLiteral("device") << ENOSPC;
        QTest::newRow("new file over the size limit") << QStringLiteral("new") << EFBIG;
        QTest::newRow("existing file over the size limit") << QStringLiteral("existing") << EFBIG;
        QTest::newRow("folder") << QStringLiteral("folder") << EISDIR;
    }
    void failedWaveLeavesNothingBroken()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("tones.wav")).toStdString();
        struct stat before {};
        if (kind == QLatin1String("device")) {
            if (::geteuid() != 0)
                QSKIP("making a device node needs root");
            QCOMPARE(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        } else if (kind == QLatin1String("existing")) {
            std::ofstream(path) << "the user's own\n";
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tones.wav")));
        }
        ::lstat(path.c_str(), &before);
        const QStringList entriesBefore = entriesOf(dir.path());
        // The size limit makes a write fail part-way, as a full disk does.
        const ProgramRun run =
            runProgram("/bin/sh", {"-c", "ulimit -f 100; trap '' XFSZ; exec '" + kLexovo +
                                             "' play --wav '" + path + "' '" + kLine + "'"});
        QCOMPARE(run.exitStatus, 1);
        QCOMPARE(QString::fromStdString(run.err),
                 QStringLiteral("lexovo: %1: %2.\n")
                     .arg(QString::fromStdString(path), QString::fromUtf8(std::strerror(error))));
        QCOMPARE(entriesOf(dir.path()), entriesBefore);
        struct stat after {};
        ::lstat(path.c_str(), &after);
        if (kind == QLatin1String("new"))
            return;
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_rdev, before.st_rdev);
        if (kind == QLatin1String("existing")) {
            QCOMPARE(wholeWaveProblem(path), QString());
            QVERIFY(after.st_size < qint64(44 + kLineBytes));
        }
    }

    // The spoken word is marked by the terminal's columns: a wide character takes two, a
    // combining mark none.
    void highlighterCountsColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QPoint>>("words"); // position and length of each word event
        QTest::addColumn<QByteArray>("shown");
        const QByteArray on = "\033[7m", off = "\033[27m";
        QTest::newRow("ascii") << QStringLiteral("sierra oscar") << 80
                               << QList<QPoint>{{0, 6}, {7, 5}}
                               << on + "sierra" + off + "\033[6Dsierra " + on + "oscar" + off +
                                      "\033[5Doscar\n";
        QTest::newRow("wide") << QStringLiteral("日本語 ok") << 80 << QList<QPoint>{{0, 3}, {4, 2}}
                              << on + "日本語" + off + "\033[6D日本語 " + on + "ok" + off +
                                     "\033[2Dok\n";
        QTest::newRow("combining")
            << QStringLiteral("cafe\u0301 x") << 80 << QList<QPoint>{{0, 5}, {6, 1}}
            << on + "cafe\xcc\x81" + off + "\033[4Dcafe\xcc\x81 " + on + "x" + off + "\033[1Dx\n";
        QTest::newRow("outside the BMP")
            << QStringLiteral("\U0001F600\U0001F600 a") << 80 << QList<QPoint>{{0, 4}, {5, 1}}
            << on + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80" + off +
                   "\033[4D\xf0\x9f\x98\x80\xf0\x9f\x98\x80 " + on + "a" + off + "\033[1Da\n";
        // "ab " leaves 5 of 8 columns: too few for six.
        QTest::newRow("wide word reaching the margin")
            << QStringLiteral("ab 日本語") << 8 << QList<QPoint>{{0, 2}, {3, 3}}
            << on + "ab" + off + "\033[2Dab \r\n" + on + "日本語" + off + "\033[6D日本語\n";
    }
    void highlighterCountsColumns()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QList<QPoint>, words);
        QFETCH(QByteArray, shown);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = ::open_memstream(&buffer, &size);
        QVERIFY(out);
        {
            cli::WordHighlighter highlighter(text, columns, out);
            for (const QPoint& word : words)
                highlighter.word(word.x(), word.y());
            highlighter.finish();
        }
        std::fclose(out);
        const QByteArray written(buffer, qsizetype(size));
        std::free(buffer);
        QCOMPARE(written, shown);
    }

    // The terminal program lower-cases as the fields do (QString::toLower), for every code point.
    void lowerCaseIsTheFieldsLowerCase()
    {
        int differences = 0;
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            std::u16string ours;
            cli::appendLowerCase(c, ours);
            const QString theirs = QString::fromUcs4(&c, 1).toLower();
            if (c == 0xFEFF)
                continue; // QString::fromUcs4 takes a leading U+FEFF as a byte order mark
            if (QStringView(ours) != theirs && ++differences <= 10)
                qWarning("U+%04X lowers differently", unsigned(c));
        }
        QCOMPARE(differences, 0);
    }

private:
    static void targetRows(bool withSignals)
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("asOtherUser");
        QTest::addColumn<int>("signal");
        const std::pair<Target, const char*> targets[] = {{Target::newFile, "new file"},
                                                          {Target::existingFile, "existing file"},
                                                          {Target::symbolicLink, "symbolic link"},
                                                          {Target::fifo, "FIFO"},
                                                          {Target::device, "device"}};
        const std::pair<int, const char*> signals[] = {
            {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
        for (const auto& [target, name] : targets)
            for (const bool asOtherUser : {false, true})
                for (const auto& [signal, signalName] : signals) {
                    const QByteArray row = QByteArray(name) +
                                           (asOtherUser ? ", normal user" : ", as the test") +
                                           (withSignals ? QByteArray(", ") + signalName : "");
                    QTest::newRow(row.constData()) << int(target) << asOtherUser << signal;
                    if (!withSignals)
                        break;
                }
    }

    // Makes what the program is to write to in the folder (given to the user, if there is one),
    // and notes what stands there.
    static TargetPlace makeTarget(Target kind, const QString& folder, std::optional<User> user)
    {
        TargetPlace place;
        place.path = folder.toStdString() + "/tones.wav";
        place.target = place.path;
        switch (kind) {
        case Target::newFile:
            break;
        case Target::existingFile:
            std::ofstream(place.path) << "the user's own\n";
            break;
        case Target::symbolicLink:
            place.target = folder.toStdString() + "/kept.wav";
            std::ofstream(place.target) << "the user's own\n";
            QTest::qVerify(::symlink("kept.wav", place.path.c_str()) == 0, "symlink", "", __FILE__,
                           __LINE__);
            break;
        case Target::fifo:
            QTest::qVerify(::mkfifo(place.path.c_str(), 0666) == 0 &&
                               ::chmod(place.path.c_str(), 0666) == 0,
                           "mkfifo", "", __FILE__, __LINE__);
            break;
        case Target::device: // the null device's numbers, in the test's own folder
            QTest::qVerify(::mknod(place.path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                               ::chmod(place.path.c_str(), 0666) == 0,
                           "mknod", "", __FILE__, __LINE__);
            break;
        }
        if (user) {
            for (const QString& entry : entriesOf(folder))
                if (::lchown((folder + QLatin1Char('/') + entry).toLocal8Bit().constData(),
                             user->uid, user->gid) != 0)
                    qWarning("cannot give %s to the user", qPrintable(entry));
            ::chown(folder.toLocal8Bit().constData(), user->uid, user->gid);
        }
        ::stat(place.target.c_str(), &place.before);
        place.entriesBefore = entriesOf(folder);
        return place;
    }

    // What stood at the path stands there still: the same file, link, FIFO or device.
    static void checkStillStanding(Target kind, const TargetPlace& place)
    {
        struct stat now {};
        const bool there = ::lstat(place.path.c_str(), &now) == 0;
        switch (kind) {
        case Target::newFile:
            return;
        case Target::symbolicLink: {
            char link[64] = {};
            QVERIFY2(there && S_ISLNK(now.st_mode), "the link is gone");
            QCOMPARE(::readlink(place.path.c_str(), link, sizeof link - 1), qsizetype(8));
            QCOMPARE(QByteArray(link), QByteArray("kept.wav"));
            QVERIFY(::stat(place.target.c_str(), &now) == 0);
            break;
        }
        case Target::fifo:
            QVERIFY2(there && S_ISFIFO(now.st_mode), "the FIFO is gone");
            break;
        case Target::device:
            QVERIFY2(there && S_ISCHR(now.st_mode) && now.st_rdev == place.before.st_rdev,
                     "the device is gone");
            break;
        case Target::existingFile:
            QVERIFY2(there && S_ISREG(now.st_mode), "the file is gone");
            break;
        }
        QCOMPARE(now.st_ino, place.before.st_ino);
    }
};

QTEST_GUILESS_MAIN(CliSoundTest)
#include "CliSoundTest.moc"
