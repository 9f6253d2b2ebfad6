#pragma once

// The window's own Morse sound ("Play MORSE"), read back: a dot is a short tone (109.5 ms) at
// one pitch and a dash a long one (596.3 ms) at another, each at the start of a 600 ms slot; a
// space of the line is a silent slot and "|" half of one; dashes inside a letter follow each
// other 3.7 ms apart, so that "---" sounds as one tone of three slots. Standard timing does not
// hold for it (a dot and the gap after it fill a slot, a dash nearly all of one), so it is read
// by its own rules: the pitch tells a dot from a dash, a long tone is as many dashes as the slots
// it fills, and the time from one element's start to the next, in slots, tells where letters
// and words end (1 slot inside a letter, 3 between letters, 1.5 more for each "| ").

#include "ToneChannel.h"
#include "WindowGrid.h"

#include <complex>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace lexovo::morse {

// Whether a pitch found is one of the window's two, within what a recording keeps of it.
bool isWindowDotPitch(double hz);
bool isWindowDashPitch(double hz);

// Follows one pitch's key from its baseband values: the amplitude averaged over a short window,
// down above the middle of two levels and up below it, with hysteresis.
class KeyFollower {
public:
    KeyFollower(double valueSeconds, double windowSeconds);
    void setLevels(double mark, double space);
    // The next values; the first is at time `start`. Appends the runs that end.
    void follow(std::span<const std::complex<float>> values, double start,
                std::vector<KeyRun>& runs);
    bool keyDown() const { return m_down; }

private:
    double m_valueSeconds;
    std::vector<std::complex<double>> m_window;
    std::size_t m_at = 0;
    std::complex<double> m_sum{};
    double m_up = 0;
    double m_downLevel = 0;
    bool m_down = false;
    double m_since = 0;
};

// Reads the window's sound from the marks heard at its two pitches.
class WindowToneReader {
public:
    // Where the sound heard starts: a mark that starts there may have been cut by it (a recording
    // started inside a slot) and does not tell the slots' lengths or where they start.
    void setSoundStart(double seconds) { m_soundStart = seconds; }
    // A mark heard, at the dot's pitch or the dash's; marks come in the order they end.
    void add(const KeyRun& mark, bool dotPitch);
    // Time has reached `now`, and a mark is (or is not) sounding on either pitch.
    void advance(double now, bool sounding);
    // The recording has ended.
    void finish();

    // Whether the marks so far keep to the window's lengths and slots: undecided until a few
    // have been heard.
    enum class Verdict { undecided, window, other };
    Verdict verdict() const { return m_verdict; }

    // The Morse line read so far, in the Morse field's form. Taken out by the caller.
    std::string& output() { return m_output; }
    bool wordEnded() const { return m_wordEnded; }

private:
    struct Element {
        double onset;
        char code;
    };
    void judge(const KeyRun& mark, bool dotPitch);
    void take(const Element& element);
    void endLetter();

    Verdict m_verdict = Verdict::undecided;
    double m_soundStart = -1e300;
    int m_marks = 0;
    bool m_anyMisfit = false;
    double m_firstOnset = -1;
    bool m_haveLast = false;
    double m_lastOnset = 0;
    std::string m_letter;
    int m_separatorsDue = 0;
    bool m_wroteLetter = false;
    bool m_wordEnded = false;
    std::string m_output;
};

} // namespace lexovo::morse
