#include "SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexovo::morse {

namespace {

constexpr std::size_t kFramesPerRead = 4096;
// A pipe cannot go back, but the readers of some formats look at the start twice: the start is
// kept, up to this much.
constexpr std::size_t kKeptStart = 1 << 20;
// Nor can it go back to where a reader stopped that had read a little beyond: the bytes last
// received are kept too, this much at least, where that matters.
constexpr std::size_t kKeptRecent = 1 << 16;
// What a pipe is taken to hold: as much as it will give.
constexpr sf_count_t kPipeLength = sf_count_t(1) << 50;

std::string quoted(const std::string& path)
{
    return path == "-" ? "standard input" : "\"" + path + "\"";
}

[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    throw SoundFileError("Cannot read " + quoted(path) + ": " + why);
}

std::string lowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

std::string clock(double seconds)
{
    const auto whole = long(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::uint32_t littleEndian32(const char* bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[i]);
    return value;
}

// Where the samples of a RIFF WAVE stream start, when its header says they run to the largest
// length its 32-bit sizes can tell (the last byte a RIFF file can address), as a writer that
// does not know the length beforehand says it: they then run on to the end of the stream.
std::optional<std::int64_t> samplesToTheEnd(const std::vector<char>& start)
{
    constexpr std::uint64_t kLargestEnd = 0xFFFFFFFF;
    if (start.size() < 12 || std::string_view(start.data(), 4) != "RIFF" ||
        std::string_view(start.data() + 8, 4) != "WAVE")
        return std::nullopt;
    for (std::size_t at = 12; at + 8 <= start.size();) {
        const std::uint64_t size = littleEndian32(start.data() + at + 4);
        if (std::string_view(start.data() + at, 4) == "data") {
            if (at + 8 + size < kLargestEnd)
                return std::nullopt;
            return std::int64_t(at + 8);
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// The bytes of one sample of a PCM or floating-point layout; 0 for any other.
int sampleBytes(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Whether any sample is not a number: all of its exponent's bits set (NaN, the infinities). A
// look at every sample that costs the usual sound next to nothing.
bool anyNonFinite(const float* samples, std::size_t count)
{
    constexpr std::uint32_t kExponent = 0x7F800000;
    std::uint32_t found = 0;
#pragma omp simd reduction(| : found)
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        found |= std::uint32_t((bits & kExponent) == kExponent);
    }
    return found != 0;
}

bool isMpeg(int format)
{
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

// Whether a line on standard error is libmpg123's: its errors name its source file, its notes
// and warnings start with the word.
bool fromTheMpegDecoder(std::string_view line)
{
    return line.find("libmpg123/") != std::string_view::npos || line.starts_with("Note: ") ||
           line.starts_with("Warning: ") || line.starts_with("Error: ");
}

} // namespace

// A stream that is not a regular file (standard input, a pipe, a device): read as it comes,
// its start kept so that a format's reader may look at it again.
struct SoundFile::Input {
    int fd = -1;
    bool ownFd = false;
    int stopFd = -1;
    bool stopped = false;
    std::vector<char> kept;
    // The bytes last received, from recentFrom on, once keepRecentFrom is reached: a reader that
    // stops near there may have read a little beyond where it stopped.
    sf_count_t keepRecentFrom = -1;
    std::vector<char> recent;
    sf_count_t recentFrom = 0;
    sf_count_t position = 0;
    sf_count_t received = 0;
    sf_count_t rawStart = 0; // where the raw samples after a WAVE stream's header length start

    ~Input()
    {
        if (ownFd)
            ::close(fd);
    }

    // Whether a place behind what has been received is still at hand.
    bool atHand(sf_count_t at) const
    {
        return at <= sf_count_t(kept.size()) || (!recent.empty() && at >= recentFrom);
    }

    static sf_count_t length(void*) { return kPipeLength; }
    static sf_count_t tell(void* self) { return static_cast<Input*>(self)->position; }
    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        Input& in = *static_cast<Input*>(self);
        const sf_count_t target = whence == SEEK_SET   ? offset
                                  : whence == SEEK_CUR ? in.position + offset
                                                       : -1;
        if (target < 0)
            return -1;
        // Back within what has been kept; forward a little by reading on (a chunk skipped), but
        // never to the end to measure the stream: that would use it up.
        if (target > in.received && target - in.received <= sf_count_t(kKeptStart)) {
            char skipped[4096];
            in.position = in.received;
            while (in.received < target)
                if (read(skipped, std::min<sf_count_t>(sizeof skipped, target - in.received),
                         self) <= 0)
                    return -1;
        }
        if (target > in.received || (target < in.received && !in.atHand(target)))
            return -1;
        in.position = target;
        return target;
    }
    static sf_count_t read(void* to, sf_count_t count, void* self)
    {
        Input& in = *static_cast<Input*>(self);
        auto* out = static_cast<char*>(to);
        sf_count_t done = 0;
        while (done < count) {
            if (in.position < in.received) {
                // Behind us: from the kept start, or from the bytes last received.
                const bool fromStart = in.position < sf_count_t(in.kept.size());
                if (!fromStart && !in.atHand(in.position))
                    break; // no longer kept
                const char* from = fromStart ? in.kept.data() + in.position
                                             : in.recent.data() + (in.position - in.recentFrom);
                const sf_count_t available =
                    (fromStart ? sf_count_t(in.kept.size()) : in.received) - in.position;
                const sf_count_t n = std::min(count - done, available);
                std::memcpy(out + done, from, std::size_t(n));
                done += n;
                in.position += n;
                continue;
            }
            if (in.stopped || (in.stopFd >= 0 && !in.waitForData()))
                break;
            const ssize_t n = ::read(in.fd, out + done, std::size_t(count - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (in.kept.size() < kKeptStart && sf_count_t(in.kept.size()) == in.received)
                in.kept.insert(
                    in.kept.end(), out + done,
                    out + done +
                        std::min<std::size_t>(std::size_t(n), kKeptStart - in.kept.size()));
            if (in.keepRecentFrom >= 0 && in.received + n > in.keepRecentFrom)
                in.keep(out + done, std::size_t(n));
            in.received += n;
            in.position += n;
            done += n;
        }
        return done;
    }
    void keep(const char* bytes, std::size_t n)
    {
        if (recent.empty())
            recentFrom = received;
        recent.insert(recent.end(), bytes, bytes + n);
        if (recent.size() > 2 * kKeptRecent) {
            const std::size_t dropped = recent.size() - kKeptRecent;
            recent.erase(recent.begin(), recent.begin() + std::ptrdiff_t(dropped));
            recentFrom += sf_count_t(dropped);
        }
    }
    // Waits until the stream has something to read (or has ended); false when told to stop.
    bool waitForData()
    {
        pollfd waited[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        while (::poll(waited, 2, -1) < 0)
            if (errno != EINTR)
                return true; // the read will tell
        stopped = (waited[1].revents & POLLIN) != 0;
        return !stopped;
    }

    // Whether the reading is to stop, without waiting.
    bool stopAsked()
    {
        if (!stopped && stopFd >= 0) {
            pollfd stop{stopFd, POLLIN, 0};
            stopped = ::poll(&stop, 1, 0) > 0 && (stop.revents & POLLIN) != 0;
        }
        return stopped;
    }

    // The same stream seen from where its raw samples start.
    static sf_count_t rawLength(void* self)
    {
        return kPipeLength - static_cast<Input*>(self)->rawStart;
    }
    static sf_count_t rawTell(void* self)
    {
        const Input& in = *static_cast<Input*>(self);
        return in.position - in.rawStart;
    }
    static sf_count_t rawSeek(sf_count_t offset, int whence, void* self)
    {
        Input& in = *static_cast<Input*>(self);
        const sf_count_t at =
            seek(whence == SEEK_SET ? offset + in.rawStart : offset, whence, self);
        return at < 0 ? at : at - in.rawStart;
    }
};

// libsndfile decodes MPEG audio with libmpg123, which tells of each damaged frame on standard
// error itself, a line for every one (thousands for a damaged file). While it decodes, standard
// error is a file of ours: the decoder's lines become the sound file's damage, in one line of
// our own, and anything else written there meanwhile is passed on. (Standard error is the
// process's: one sound file at a time is read this way.)
class SoundFile::DecoderMessages {
public:
    DecoderMessages() : m_kept(::memfd_create("lexovo-decoder-messages", MFD_CLOEXEC)) {}
    ~DecoderMessages()
    {
        if (m_kept >= 0)
            ::close(m_kept);
    }
    DecoderMessages(const DecoderMessages&) = delete;
    DecoderMessages& operator=(const DecoderMessages&) = delete;

    void begin()
    {
        if (m_kept < 0)
            return;
        std::fflush(stderr);
        m_standardError = ::dup(STDERR_FILENO);
        if (m_standardError >= 0 && ::dup2(m_kept, STDERR_FILENO) < 0) {
            ::close(m_standardError);
            m_standardError = -1;
        }
    }
    // What was written in between.
    std::string end()
    {
        if (m_standardError < 0)
            return {};
        std::fflush(stderr);
        ::dup2(m_standardError, STDERR_FILENO);
        ::close(m_standardError);
        m_standardError = -1;
        std::string written;
        char block[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(m_kept, block, sizeof block, at);
            if (n <= 0)
                break;
            written.append(block, std::size_t(n));
            at += n;
        }
        if (::ftruncate(m_kept, 0) == 0)
            ::lseek(m_kept, 0, SEEK_SET);
        return written;
    }

private:
    int m_kept;
    int m_standardError = -1;
};

SoundFile::SoundFile(const std::string& path, int stopFd)
    : m_path(path), m_messages(std::make_unique<DecoderMessages>())
{
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            fail(path, error == ENOENT ? "no such file" : lowerFirst(std::strerror(error)));
        }
    }
    m_input = std::make_unique<Input>();
    m_input->fd = fd;
    m_input->ownFd = path != "-";
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        fail(path, lowerFirst(std::strerror(errno)));
    if (S_ISDIR(status.st_mode))
        fail(path, "it is a folder");
    if (S_ISREG(status.st_mode) && status.st_size == 0)
        fail(path, "the file is empty");
    const bool stream = !S_ISREG(status.st_mode);
    m_input->stopFd = stopFd;
    m_regular = !stream;

    SF_INFO info{};
    SNDFILE* file = nullptr;
    // Any file may turn out to be MPEG audio, whose decoder reports on standard error.
    m_messages->begin();
    if (!stream) {
        file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    } else {
        static SF_VIRTUAL_IO input{&Input::length, &Input::seek, &Input::read, nullptr,
                                   &Input::tell};
        file = sf_open_virtual(&input, SFM_READ, &info, m_input.get());
    }
    noteDecoderMessages(m_messages->end());
    if (!file && stream && m_input->received == 0)
        fail(path, "it is empty");
    if (!file)
        fail(path, "not a sound file (WAV, FLAC, Ogg Vorbis or MP3)");
    m_file.reset(file);
    m_format = info.format;
    m_rate = info.samplerate;
    m_channels = info.channels;
    if (m_rate <= 0 || m_channels <= 0)
        fail(path, "not a sound file (WAV, FLAC, Ogg Vorbis or MP3)");
    if (m_rate < kLowestRate || m_rate > kHighestRate)
        fail(path, "its sample rate, " + std::to_string(m_rate) +
                       " Hz, is not one it can be read at (" + std::to_string(kLowestRate) +
                       " to " + std::to_string(kHighestRate) + " Hz)");
    if (!stream && info.frames > 0 && info.frames < kPipeLength)
        m_frames = info.frames;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (stream && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) &&
        sampleBytes(info.format) > 0)
        if ((m_samplesToTheEnd = samplesToTheEnd(m_input->kept)))
            m_input->keepRecentFrom = std::max<sf_count_t>(
                0, *m_samplesToTheEnd + info.frames * sampleBytes(info.format) * m_channels -
                       sf_count_t(kKeptRecent));
    if (!isMpeg(m_format))
        m_messages.reset();
    m_room = kFramesPerRead;
    if (m_channels > 1) {
        m_interleaved = std::make_unique<float[]>(m_room * std::size_t(m_channels));
        m_polarity.assign(std::size_t(m_channels), 1.0f);
        m_heldPower.assign(std::size_t(m_channels), 0.0);
        m_blockPower.assign(std::size_t(m_channels), 0.0);
        m_blockWithReference.assign(std::size_t(m_channels), 0.0);
    }
}

SoundFile::~SoundFile() = default;

void SoundFile::Closer::operator()(void* file) const
{
    sf_close(static_cast<SNDFILE*>(file));
}

bool SoundFile::stopped() const
{
    return m_input && m_input->stopped;
}

void SoundFile::noteDecoderMessages(const std::string& messages)
{
    std::string passedOn;
    for (std::size_t at = 0; at < messages.size();) {
        std::size_t end = messages.find('\n', at);
        end = end == std::string::npos ? messages.size() : end + 1;
        const std::string_view line(messages.data() + at, end - at);
        at = end;
        if (!fromTheMpegDecoder(line))
            passedOn += line;
        else if (!m_damage && line.find("arning") == std::string_view::npos)
            m_damage = "Cannot read all of " + quoted(m_path) + ": the MPEG audio is damaged at " +
                       clock(m_rate > 0 ? double(m_framesRead) / m_rate : 0.0);
    }
    if (!passedOn.empty())
        std::fputs(passedOn.c_str(), stderr);
}

// Once a WAVE stream's header length has been read: the rest of the stream, as raw samples of the
// same layout, in place of the file.
bool SoundFile::continueRaw()
{
    // Where libsndfile's frames end (it may have read a little beyond).
    const std::int64_t from =
        *m_samplesToTheEnd + m_framesRead * sampleBytes(m_format) * std::int64_t(m_channels);
    m_samplesToTheEnd.reset();
    Input& in = *m_input;
    if (in.seek(from, SEEK_SET, &in) != from)
        return false;
    in.rawStart = from;
    static SF_VIRTUAL_IO raw{&Input::rawLength, &Input::rawSeek, &Input::read, nullptr,
                             &Input::rawTell};
    SF_INFO info{};
    info.samplerate = m_rate;
    info.channels = m_channels;
    info.format = SF_FORMAT_RAW | (m_format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open_virtual(&raw, SFM_READ, &info, &in);
    if (!file)
        return false;
    m_file.reset(file);
    m_format = info.format;
    return true;
}

std::size_t SoundFile::readFrames(float* to, std::size_t frames)
{
    const auto readOn = [&] {
        if (m_messages)
            m_messages->begin();
        const sf_count_t got =
            sf_readf_float(static_cast<SNDFILE*>(m_file.get()), to, sf_count_t(frames));
        if (m_messages)
            noteDecoderMessages(m_messages->end());
        return got;
    };
    sf_count_t got = readOn();
    if (got <= 0 && m_samplesToTheEnd && !stopped() && continueRaw())
        got = readOn();
    if (got <= 0)
        return 0;
    m_framesRead += got;
    const std::size_t samples = std::size_t(got) * std::size_t(m_channels);
    if (anyNonFinite(to, samples)) {
        for (std::size_t i = 0; i < samples; ++i) {
            if (!std::isfinite(to[i])) {
                to[i] = 0;
                ++m_nonFinite;
            }
        }
    }
    return std::size_t(got);
}

// The channels mixed into one, each channel turned over where its sound runs opposite to the
// reference channel's. The reference is the channel that has held the most sound so far, until
// a channel has been turned over against it: choosing again then could turn the whole mix over
// in the middle of a tone.
void SoundFile::mix(std::span<float> out, std::size_t frames)
{
    // How far a channel must go against the reference (or with it again) in one block, as the
    // correlation of the two, before it is turned over: noise, or a silent channel, never does.
    constexpr double kTurnOver = 0.5;
    const auto channels = std::size_t(m_channels);
    const float* const samples = m_interleaved.get();
    double* const power = m_blockPower.data();
    double* const withReference = m_blockWithReference.data();
    std::fill(power, power + channels, 0.0);
    // Two channels, by far the most usual, in one pass: how they go together does not depend on
    // which of them is the reference.
    double together = 0;
    if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double left = samples[2 * i];
            const double right = samples[2 * i + 1];
            power[0] += left * left;
            power[1] += right * right;
            together += left * right;
        }
    } else {
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < channels; ++c)
                power[c] += double(samples[i * channels + c]) * samples[i * channels + c];
    }
    for (std::size_t c = 0; c < channels; ++c)
        m_heldPower[c] += power[c];
    if (!m_referenceKept)
        m_reference =
            int(std::max_element(m_heldPower.begin(), m_heldPower.end()) - m_heldPower.begin());
    const auto reference = std::size_t(m_reference);
    if (channels == 2) {
        withReference[reference] = power[reference];
        withReference[1 - reference] = together;
    } else {
        std::fill(withReference, withReference + channels, 0.0);
        for (std::size_t i = 0; i < frames; ++i) {
            const float* frame = samples + i * channels;
            for (std::size_t c = 0; c < channels; ++c)
                withReference[c] += double(frame[c]) * frame[reference];
        }
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const double both = std::sqrt(power[c] * power[reference]);
        if (c == reference || both <= 0)
            continue;
        const double correlation = withReference[c] / both;
        if (m_polarity[c] > 0 && correlation < -kTurnOver) {
            m_polarity[c] = -1;
            m_referenceKept = true;
        } else if (m_polarity[c] < 0 && correlation > kTurnOver) {
            m_polarity[c] = 1;
        }
    }
    const float* const polarity = m_polarity.data();
    if (channels == 2) {
        const float left = 0.5f * polarity[0];
        const float right = 0.5f * polarity[1];
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = left * samples[2 * i] + right * samples[2 * i + 1];
        return;
    }
    const float share = 1.0f / float(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = samples + i * channels;
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += polarity[c] * frame[c];
        out[i] = sum * share;
    }
}

std::size_t SoundFile::read(std::span<float> out)
{
    // A stream stops by itself, once what it has received is read; a file at once.
    if (!m_file || out.empty() || (m_regular && m_input->stopAsked()))
        return 0;
    // One channel: straight into the caller's samples.
    if (m_channels == 1)
        return readFrames(out.data(), out.size());
    const std::size_t got = readFrames(m_interleaved.get(), std::min(out.size(), m_room));
    mix(out, got);
    return got;
}

} // namespace lexovo::morse
