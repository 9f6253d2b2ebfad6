#include "KeyerSound.h"

#include "Failure.h"
#include "Keyer.h"
#include "PlatformModule.h"
#include "SampleSource.h"
#include "TextStreams.h"
#include "WaveFile.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace lexovo::cli {

namespace {

constexpr std::size_t kSamplesPerWrite = 16 * 1024;
// Put after a line's last letter, unless one stands there already.
constexpr std::string_view kWordSeparator = "| ";

morse::MorseSpeed speedOf(const KeyerSettings& settings)
{
    return {.wpm = double(settings.wpm), .farnsworthWpm = double(settings.farnsworthWpm)};
}

morse::ToneShape toneOf(const KeyerSettings& settings, int sampleRate)
{
    return {.pitchHz = double(settings.toneHz),
            .riseMs = settings.riseMs,
            .levelDbfs = settings.volumeDb,
            .sampleRate = sampleRate};
}

void toPcm(std::span<const float> in, std::span<std::int16_t> out)
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = std::int16_t(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767));
}

// What the keyer reads of a line: its ASCII characters (nothing else is Morse).
std::string asAscii(std::u16string_view text)
{
    std::string ascii(text.size(), ' ');
    std::transform(text.begin(), text.end(), ascii.begin(),
                   [](char16_t c) { return c < 0x80 ? char(c) : '?'; });
    return ascii;
}

// The command's line, or standard input as it comes.
void readLines(const GivenLine& given, LineSink& sink, Output* flushOut = nullptr)
{
    LineReader reader(LetterCase::asWritten, sink);
    if (given) {
        reader.feed(*given);
        reader.endLine();
    } else if (flushOut) {
        reader.readAll(STDIN_FILENO, *flushOut);
    } else {
        reader.readAll(STDIN_FILENO);
    }
}

// The end of a line ends its last word: where no word separator follows its last letter, one is
// put there, so that lines follow one another a word gap apart and the sound ends with a word
// gap, which decoders wait for before they give the last letter.
class LineEnds {
public:
    void read(std::string_view text)
    {
        for (const char c : text) {
            if (c == '.' || c == '-')
                m_wordOpen = true;
            else if (c == '|')
                m_wordOpen = false;
        }
    }
    // What to add at the line's end.
    std::string_view end()
    {
        const bool open = m_wordOpen;
        m_wordOpen = false;
        return open ? kWordSeparator : std::string_view();
    }

private:
    bool m_wordOpen = false; // a letter since the last word separator
};

// The whole text the keyer is given for the command's own line, its lines' ends and all.
std::string keyedText(const std::string& given)
{
    class Collect : public LineSink {
    public:
        void piece(std::u16string_view text) override
        {
            const std::string ascii = asAscii(text);
            m_ends.read(ascii);
            m_text += ascii;
        }
        void endLine() override { m_text += m_ends.end(); }
        std::string m_text;

    private:
        LineEnds m_ends;
    } collect;
    readLines(given, collect);
    return std::move(collect.m_text);
}

// The WAVE file, written as the lines are read, a piece of a line at a time.
class KeyerWaveWriter : public LineSink {
public:
    KeyerWaveWriter(WaveFile& file, const KeyerSettings& settings, int sampleRate)
        : m_file(file), m_keying(new morse::MorseKeying(speedOf(settings))),
          m_keyer(std::unique_ptr<morse::KeyingSource>(m_keying), toneOf(settings, sampleRate))
    {
    }

    void piece(std::u16string_view text) override
    {
        const std::string ascii = asAscii(text);
        m_ends.read(ascii);
        m_keying->append(ascii);
        writeWhatIsKeyed();
    }
    void endLine() override { m_keying->append(m_ends.end()); }

    void finish()
    {
        m_keying->finish();
        writeWhatIsKeyed();
    }

private:
    void writeWhatIsKeyed()
    {
        while (const std::size_t n = m_keyer.read(m_floats)) {
            toPcm(std::span(m_floats.data(), n), m_samples);
            m_file.write(std::span(m_samples.data(), n));
        }
    }

    WaveFile& m_file;
    morse::MorseKeying* m_keying; // owned by m_keyer
    morse::Keyer m_keyer;
    LineEnds m_ends;
    std::vector<float> m_floats = std::vector<float>(kSamplesPerWrite);
    std::vector<std::int16_t> m_samples = std::vector<std::int16_t>(kSamplesPerWrite);
};

// A whole line's sound as the sound output pulls it.
class KeyedLine final : public SampleSource {
public:
    KeyedLine(const std::string& line, const KeyerSettings& settings)
        : m_total(morse::keyedSamples(line, speedOf(settings), kKeyerSampleRate)),
          m_keyer(std::make_unique<morse::MorseKeying>(line, speedOf(settings)),
                  toneOf(settings, kKeyerSampleRate))
    {
    }
    int sampleRate() const override { return kKeyerSampleRate; }
    std::int64_t totalSamples() const override { return m_total; }
    std::size_t read(std::span<std::int16_t> out) override
    {
        m_floats.resize(out.size());
        const std::size_t n = m_keyer.read(m_floats);
        toPcm(std::span(m_floats.data(), n), out);
        return n;
    }

private:
    std::int64_t m_total;
    morse::Keyer m_keyer;
    std::vector<float> m_floats;
};

// Each line sounds once it is whole: the sound output pulls its samples at its own pace.
class KeyerPlayer : public LineSink {
public:
    KeyerPlayer(SoundOutput& output, const KeyerSettings& settings)
        : m_output(output), m_settings(settings)
    {
    }
    void piece(std::u16string_view text) override { m_line += asAscii(text); }
    void endLine() override
    {
        m_ends.read(m_line);
        m_line += m_ends.end();
        KeyedLine sound(m_line, m_settings);
        m_line.clear();
        if (sound.totalSamples() > 0 && !m_output.playAndWait(sound, Unplayable::returnAtOnce))
            throw Failure(kNoAudioDevice);
    }

private:
    SoundOutput& m_output;
    KeyerSettings m_settings;
    LineEnds m_ends;
    std::string m_line;
};

} // namespace

int playWithKeyer(const PlayRequest& request)
{
    const KeyerSettings& settings = *request.keyer;
    if (request.wavPath) {
        const int rate = request.wavRate.value_or(kKeyerSampleRate);
        // The command's own line is known before it is written; standard input is not.
        std::optional<std::int64_t> length;
        if (request.morse)
            length = morse::keyedSamples(keyedText(*request.morse), speedOf(settings), rate);
        WaveFile file(*request.wavPath, rate, length);
        KeyerWaveWriter writer(file, settings, rate);
        readLines(request.morse, writer, &file.output());
        writer.finish();
        file.finish();
        return 0;
    }
    if (QMediaDevices::defaultAudioOutput().isNull())
        throw Failure(kNoAudioDevice);
    std::unique_ptr<SoundOutput> output(
        platformEntry<module::CreateSoundOutput>(module::kCreateSoundOutputName)());
    KeyerPlayer player(*output, settings);
    readLines(request.morse, player);
    return 0;
}

} // namespace lexovo::cli
