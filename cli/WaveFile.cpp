#include "WaveFile.h"

#include "WaveFormat.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lexovo::cli {

namespace {

// What a signal that ends the program must undo: set while a file is written, read by the
// handler. The fields are filled before `what` says they are valid, and `what` is cleared first.
struct Unfinished {
    enum : int { nothing, removeTemporary, cutBackInPlace };
    volatile std::sig_atomic_t what = nothing;
    char temporaryPath[PATH_MAX] = {};
    int fd = -1;
    std::int64_t headerAt = 0;
    int sampleRate = 0;
    bool roomy = false;
};
Unfinished g_unfinished;

void setUnfinished(int what)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_unfinished.what = what;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool writeAllAt(int fd, const char* bytes, std::size_t size, std::int64_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
        at += n;
    }
    return true;
}

std::int64_t headerBytes(bool roomy)
{
    return std::int64_t(roomy ? kRoomyWaveHeaderBytes : kWaveHeaderBytes);
}

// Writes the header for this many samples at the given place. Safe in a signal handler.
bool writeHeader(bool roomy, int sampleRate, std::int64_t samples, int fd, std::int64_t at)
{
    if (roomy) {
        const auto header = roomyWaveHeader(std::uint32_t(sampleRate), samples);
        return writeAllAt(fd, header.data(), header.size(), at);
    }
    const auto header = waveHeader(std::uint32_t(sampleRate), samples);
    return writeAllAt(fd, header.data(), header.size(), at);
}

// Cuts a regular file back to the whole samples written so far and makes its header say so: what
// is left is a shorter WAVE file, never one whose header promises more than it holds. Uses only
// calls that are safe in a signal handler (the header is built in place, without allocating).
void cutBack(int fd, std::int64_t headerAt, int sampleRate, bool roomy)
{
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0)
        return;
    const std::int64_t dataBytes =
        std::max<std::int64_t>(end - headerAt - headerBytes(roomy), 0) & ~1ll;
    if (::ftruncate(fd, off_t(headerAt + headerBytes(roomy) + dataBytes)) != 0)
        return;
    writeHeader(roomy, sampleRate, dataBytes / 2, fd, headerAt);
}

bool roomyFor(std::optional<std::int64_t> knownSamples, bool rewindable)
{
    return knownSamples ? !fitsRiffWithRoom(*knownSamples) : rewindable;
}

std::string temporaryNameBeside(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // Short enough to stay within the file system's limit on a name.
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1, 200);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string suffix(6, 'x');
    for (char& c : suffix)
        c = letters[random() % (sizeof letters - 1)];
    return folder + "." + name + "." + suffix;
}

} // namespace

WaveFile::WaveFile(const std::string& path, int sampleRate,
                   std::optional<std::int64_t> knownSamples)
    : m_path(path), m_sampleRate(sampleRate), m_knownSamples(knownSamples)
{
    if (path == "-") {
        // Standard output is the caller's: written as it is, its header mended only where it
        // is a regular file we may rewrite in place.
        m_fd = STDOUT_FILENO;
        struct stat status {};
        const int flags = ::fcntl(m_fd, F_GETFL);
        const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
        m_rewindable = ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
                       !(flags & O_APPEND) && at >= 0;
        m_headerAt = m_rewindable ? at : 0;
    } else {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0)
            openInPlace();
        else if (errno == ENOENT)
            openNew();
        else
            fail(errno);
    }
    // The canonical header where the length is known and fits 32 bits, or where it could not be
    // rewritten anyway; room for RF64's sizes where the length is too long for them, or will be
    // known only at the end and might be.
    m_roomy = roomyFor(knownSamples, m_rewindable);
    m_out.emplace(m_fd, path == "-" ? std::string("standard output") : path);
    const std::int64_t samples = knownSamples.value_or(kUnknownWaveLength);
    if (m_roomy) {
        const auto header = roomyWaveHeader(std::uint32_t(sampleRate), samples);
        m_out->write(std::string_view(header.data(), header.size()));
    } else {
        const auto header = waveHeader(std::uint32_t(sampleRate), samples);
        m_out->write(std::string_view(header.data(), header.size()));
    }
}

void WaveFile::openNew()
{
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporaryPath = temporaryNameBeside(m_path);
        m_fd = ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt == 100))
            fail(errno);
    }
    m_rewindable = true;
    if (m_temporaryPath.size() >= sizeof g_unfinished.temporaryPath) {
        // Too long for the signal handler to remove: do without a file we could not clean up.
        ::close(m_fd);
        ::unlink(m_temporaryPath.c_str());
        fail(ENAMETOOLONG);
    }
    std::memcpy(g_unfinished.temporaryPath, m_temporaryPath.c_str(), m_temporaryPath.size() + 1);
    setUnfinished(Unfinished::removeTemporary);
}

void WaveFile::openInPlace()
{
    // Whatever is there is the user's: written into, never replaced. A symbolic link is followed
    // (and its missing target created); a FIFO waits here for its reader, as for any writer.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (m_fd < 0)
        fail(errno);
    struct stat status {};
    if (::fstat(m_fd, &status) != 0 || (S_ISREG(status.st_mode) && ::ftruncate(m_fd, 0) != 0)) {
        const int error = errno;
        ::close(m_fd);
        fail(error);
    }
    if (!S_ISREG(status.st_mode))
        return; // a device or FIFO takes the stream as it comes
    m_rewindable = true;
    g_unfinished.roomy = roomyFor(m_knownSamples, m_rewindable);
    g_unfinished.fd = m_fd;
    g_unfinished.headerAt = 0;
    g_unfinished.sampleRate = m_sampleRate;
    setUnfinished(Unfinished::cutBackInPlace);
}

WaveFile::~WaveFile()
{
    if (m_finished)
        return;
    setUnfinished(Unfinished::nothing);
    if (m_out)
        m_out->discard();
    if (!m_temporaryPath.empty()) {
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_temporaryPath.c_str());
        return;
    }
    if (m_fd >= 0 && m_fd != STDOUT_FILENO) {
        if (m_rewindable)
            cutBack(m_fd, m_headerAt, m_sampleRate, m_roomy);
        ::close(m_fd);
    }
}

void WaveFile::fail(int error) const
{
    const std::string name = m_path == "-" ? "standard output" : m_path;
    throw std::runtime_error(name + ": " + std::strerror(error));
}

void WaveFile::write(std::span<const std::int16_t> samples)
{
    std::string& buffer = m_out->buffer();
    const std::size_t at = buffer.size();
    buffer.resize(at + samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto sample = static_cast<std::uint16_t>(samples[i]);
        buffer[at + 2 * i] = static_cast<char>(sample & 0xFF);
        buffer[at + 2 * i + 1] = static_cast<char>(sample >> 8);
    }
    m_dataBytes += std::int64_t(samples.size() * 2);
    m_out->done();
}

void WaveFile::finish()
{
    try {
        m_out->flush();
    } catch (const WriteError& error) {
        fail(error.error());
    }
    if (m_rewindable && !writeHeader(m_roomy, m_sampleRate, m_dataBytes / 2, m_fd, m_headerAt))
        fail(errno);
    if (m_temporaryPath.empty())
        setUnfinished(Unfinished::nothing); // complete where it stands: nothing left to undo
    if (m_fd != STDOUT_FILENO) {
        // Closing reports what writing may not have (a full disk on a network file system).
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fail(errno);
    }
    if (!m_temporaryPath.empty()) {
        // The complete file takes its path, unless something has appeared there meanwhile.
        if (::renameat2(AT_FDCWD, m_temporaryPath.c_str(), AT_FDCWD, m_path.c_str(),
                        RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                fail(errno);
            // A file system that cannot refuse to replace: the path was free when we began.
            if (::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0)
                fail(errno);
        }
    }
    setUnfinished(Unfinished::nothing);
    m_finished = true;
}

void WaveFile::abandonOnSignal()
{
    switch (g_unfinished.what) {
    case Unfinished::removeTemporary:
        ::unlink(g_unfinished.temporaryPath);
        break;
    case Unfinished::cutBackInPlace:
        cutBack(g_unfinished.fd, g_unfinished.headerAt, g_unfinished.sampleRate,
                g_unfinished.roomy);
        break;
    default:
        break;
    }
    g_unfinished.what = Unfinished::nothing;
}

} // namespace lexovo::cli
