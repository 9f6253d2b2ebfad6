#pragma once

// Sound files read a block at a time with libsndfile: WAV in every PCM and float layout, FLAC,
// Ogg Vorbis and MPEG audio, at the rates the listener reads and with any number of channels,
// from a file or from standard input (a pipe as well). The channels are mixed into one, each
// counting alike: a channel that is silent or holds a copy costs the tone nothing the listener
// cares about (it needs no level), and noise in separate channels partly cancels. A channel
// whose sound runs opposite to the loudest channel's (a cable or a channel wired the wrong way
// round) is turned over before it is mixed, so that the two add up rather than cancel.
// A sample that is not a number (NaN, an infinity) is read as silence.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexovo::morse {

// A file that cannot be read as sound; the message names it and says why, in one line.
class SoundFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SoundFile {
public:
    // The sample rates the listener reads; a file at another rate is refused.
    static constexpr int kLowestRate = 8000;
    static constexpr int kHighestRate = 192000;

    // Opens a file, or standard input for "-". stopFd, when given, becomes readable when the
    // reading is to stop (a signal's handler writes to it): read() then ends as at the end, at
    // once for a file, and for a stream (a pipe) once what it has received is read, never
    // waiting for more. Throws SoundFileError.
    explicit SoundFile(const std::string& path, int stopFd = -1);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    // How many samples (per channel) the file says it holds, when it can say.
    std::optional<std::int64_t> frames() const { return m_frames; }

    // The next samples, the channels mixed: up to out.size(), 0 at the end. A file cut short,
    // or damaged part-way, ends where it can no longer be read. A WAVE stream whose header gives
    // the largest length the header can tell, as streaming writers give it, is read to its end.
    std::size_t read(std::span<float> out);

    // How many samples were not numbers and were read as silence.
    std::int64_t nonFiniteSamples() const { return m_nonFinite; }
    // Whether the reading was stopped through stopFd.
    bool stopped() const;
    // Damage the decoder found in the data, the first of it, in one line that names the file and
    // says where ("Cannot read all of "x.mp3": the MPEG audio is damaged at 0:12"); the decoder
    // reads on past it where it can.
    const std::optional<std::string>& damage() const { return m_damage; }

private:
    struct Input;
    class DecoderMessages;

    std::size_t readFrames(float* to, std::size_t frames);
    bool continueRaw();
    void mix(std::span<float> out, std::size_t frames);
    void noteDecoderMessages(const std::string& messages);

    std::string m_path;
    bool m_regular = false; // a file, not a stream
    std::unique_ptr<Input> m_input;
    std::unique_ptr<DecoderMessages> m_messages; // while MPEG audio is decoded
    struct Closer {
        void operator()(void* file) const;
    };
    std::unique_ptr<void, Closer> m_file; // SNDFILE
    int m_format = 0;
    int m_rate = 0;
    int m_channels = 0;
    std::optional<std::int64_t> m_frames;
    std::int64_t m_framesRead = 0;
    std::int64_t m_nonFinite = 0;
    std::optional<std::string> m_damage;
    // A WAVE stream of the largest length: where its samples start. Once the header's length
    // has been read, they go on to the end of the stream, read as raw samples of the same layout.
    std::optional<std::int64_t> m_samplesToTheEnd;
    std::unique_ptr<float[]> m_interleaved;
    std::size_t m_room = 0; // frames m_interleaved holds
    // Mixing: each channel's polarity (+1, -1) against the reference channel, the loudest; and
    // the sound each channel has held so far, which picks the reference.
    std::vector<float> m_polarity;
    std::vector<double> m_heldPower;
    std::vector<double> m_blockPower;
    std::vector<double> m_blockWithReference;
    int m_reference = 0;
    bool m_referenceKept = false; // once a channel has been turned over
};

} // namespace lexovo::morse
