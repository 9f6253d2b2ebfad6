#pragma once

// A Morse keyer: the sound of a Morse line at a speed in words per minute, one pitch, click-free.
//
// Timing as MorseTiming.h gives it (PARIS, and Farnsworth spacing): a dot is one dot long, a dash
// three; between the elements of a letter one dot, between letters three spacing units, between
// words seven; the unit is the dot, or longer under Farnsworth spacing.
//
// The line is read as the Morse field writes it: each letter's code followed by spaces, "| " for
// each space of the text. Runs of "." and "-" are letters; a letter is followed by a letter gap;
// each "|" adds four spacing units, so one "| " between letters makes a word gap of seven and a
// second one eleven. Any other character is passed over.
//
// The key's movements come out one at a time (MorseKeying), and Keyer turns them into samples as
// they are pulled: memory does not grow with the line's length, and a test can put something
// between the two (timing jitter, in TestSignal.h). A line may also come in pieces, as it is
// read: the keying then gives what the text so far decides, and the keyer's samples stop there
// until more of the line has come.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lexovo::morse {

// Words per minute of the letters and, for Farnsworth spacing, of the whole (0: no stretching).
struct MorseSpeed {
    double wpm = 20;
    double farnsworthWpm = 0;
};

// A stretch of the key held down (a tone) or up (silence).
struct KeySegment {
    bool down = false;
    double seconds = 0;
    friend bool operator==(const KeySegment&, const KeySegment&) = default;
};

class KeyingSource {
public:
    virtual ~KeyingSource() = default;
    // The next stretch, or nothing: at the end, or, for a keying whose line is still coming, until
    // more of it has come. Down and up alternate, up comes last.
    virtual std::optional<KeySegment> next() = 0;
};

// The key's movements for one Morse line at a speed, made one at a time from the line.
class MorseKeying final : public KeyingSource {
public:
    // The whole line.
    MorseKeying(std::string line, MorseSpeed speed);
    // A line that comes in pieces: append() each as it comes, finish() at its end. Until then the
    // gap after the last letter so far waits: what follows decides how long it is.
    explicit MorseKeying(MorseSpeed speed);
    void append(std::string_view text);
    void finish();

    std::optional<KeySegment> next() override;

    double dotSeconds() const { return m_dot; }
    // The unit the gaps between letters and words are counted in: the dot, or longer under
    // Farnsworth spacing.
    double spacingUnitSeconds() const { return m_spacingUnit; }

private:
    std::string m_line; // what is left of it: the part already keyed is dropped as more comes
    std::size_t m_at = 0;
    bool m_finished = false;
    double m_dot = 0;
    double m_spacingUnit = 0;
    bool m_inLetter = false;    // the last segment given was an element of a letter not yet ended
    bool m_afterLetter = false; // the key is up after a letter; the gap is still being counted
    int m_separators = 0;       // word separators counted in it so far
};

// How many samples a whole line's sound lasts at this rate, as Keyer makes it.
std::int64_t keyedSamples(const std::string& line, MorseSpeed speed, int sampleRate);

struct ToneShape {
    double pitchHz = 700;
    double riseMs = 5;      // raised-cosine edges; the half-way points are the elements' ends
    double levelDbfs = -6;  // the tone's peak amplitude
    int sampleRate = 48000; // samples per second
};

// Samples of a sound, pulled in pieces of any size.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual int sampleRate() const = 0;
    // Writes up to out.size() samples and returns how many; 0 at the end.
    virtual std::size_t read(std::span<float> out) = 0;
};

// The keyed tone. Every segment starts on the sample nearest its exact time from the start; a
// tone's edge rises over riseMs from that sample and falls over riseMs from its end, so the tone
// is at half its level exactly one element's length. The sound ends with the last segment; where
// the keying has no segment yet (its line is still coming), read() gives what there is and goes
// on from there once the keying does.
class Keyer final : public SampleSource {
public:
    Keyer(std::unique_ptr<KeyingSource> keying, ToneShape tone);

    int sampleRate() const override { return m_tone.sampleRate; }
    std::size_t read(std::span<float> out) override;

    // Samples handed out so far.
    std::int64_t position() const { return m_position; }

private:
    bool nextSegment();

    std::unique_ptr<KeyingSource> m_keying;
    ToneShape m_tone;
    double m_amplitude = 0;
    double m_phaseStep = 0;
    double m_phase = 0;
    double m_edgeStep = 1; // how far the edge moves per sample, 0 to 1
    double m_edge = 0;     // 0 silent, 1 full
    bool m_down = false;
    double m_elapsedSeconds = 0;
    std::int64_t m_segmentEnd = 0;
    std::int64_t m_position = 0;
};

} // namespace lexovo::morse
