#include "WindowTones.h"

#include <algorithm>
#include <cmath>

namespace lexovo::morse {

namespace {

// How far a recording may move the pitches (a sound card's clock, a speaker's resonance).
constexpr double kPitchTolerance = 0.015;
// How far a mark may be off its length, and an element's start off the half-slot grid.
constexpr double kDotShortest = 0.07;
constexpr double kDotLongest = 0.16;
constexpr double kDashSlack = 0.06;
constexpr double kGridSlack = 0.06;
// A mark starting this close to the start of the sound heard may have been cut by it (the
// averaging window puts a mark's start half a window late).
constexpr double kCutMarkSeconds = 0.05;
// Marks heard before they are taken as the window's.
constexpr int kMarksToJudge = 3;

} // namespace

bool isWindowDotPitch(double hz)
{
    return std::abs(hz / kWindowDotHz - 1) < kPitchTolerance;
}

bool isWindowDashPitch(double hz)
{
    return std::abs(hz / kWindowDashHz - 1) < kPitchTolerance;
}

KeyFollower::KeyFollower(double valueSeconds, double windowSeconds)
    : m_valueSeconds(valueSeconds),
      m_window(std::size_t(std::max(1L, std::lround(windowSeconds / valueSeconds))))
{
}

void KeyFollower::setLevels(double mark, double space)
{
    if (mark <= space) {
        m_up = 0;
        return;
    }
    const double middle = (mark + space) / 2;
    const double hysteresis = 0.1 * (mark - space);
    m_up = middle + hysteresis;
    m_downLevel = middle - hysteresis;
}

void KeyFollower::follow(std::span<const std::complex<float>> values, double start,
                         std::vector<KeyRun>& runs)
{
    const double width = double(m_window.size());
    // An amplitude stands for the middle of the window that ends with its value.
    const double delay = width * m_valueSeconds / 2;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::complex<double> value(values[i]);
        m_sum += value - m_window[m_at];
        m_window[m_at] = value;
        m_at = (m_at + 1) % m_window.size();
        const double amplitude = std::sqrt(std::norm(m_sum)) / width;
        const double t = start + double(i + 1) * m_valueSeconds - delay;
        if (m_up <= 0)
            continue;
        if (m_down ? amplitude < m_downLevel : amplitude > m_up) {
            runs.push_back({m_down, m_since, std::max(0.0, t - m_since)});
            m_down = !m_down;
            m_since = t;
        }
    }
}

void WindowToneReader::judge(const KeyRun& mark, bool dotPitch)
{
    if (mark.start < m_soundStart + kCutMarkSeconds)
        return;
    ++m_marks;
    bool fits = true;
    if (dotPitch) {
        fits = mark.length >= kDotShortest && mark.length <= kDotLongest;
    } else {
        const long slots =
            std::lround((mark.length + kWindowDashBreakSeconds) / kWindowSlotSeconds);
        fits = slots >= 1 && std::abs(mark.length - (double(slots) * kWindowSlotSeconds -
                                                     kWindowDashBreakSeconds)) < kDashSlack;
    }
    if (m_firstOnset < 0)
        m_firstOnset = mark.start;
    const double half = kWindowSlotSeconds / 2;
    const double offGrid = std::remainder(mark.start - m_firstOnset, half);
    fits = fits && std::abs(offGrid) < kGridSlack;
    // Once taken as the window's, the sound stays so (a mark heard badly does not change whose
    // sound it is).
    if (m_verdict == Verdict::window)
        return;
    m_anyMisfit = m_anyMisfit || !fits;
    if (m_anyMisfit)
        m_verdict = Verdict::other;
    else if (m_marks >= kMarksToJudge)
        m_verdict = Verdict::window;
}

void WindowToneReader::add(const KeyRun& mark, bool dotPitch)
{
    judge(mark, dotPitch);
    if (dotPitch) {
        take({mark.start, '.'});
        return;
    }
    const long slots =
        std::max(1L, std::lround((mark.length + kWindowDashBreakSeconds) / kWindowSlotSeconds));
    for (long i = 0; i < slots; ++i)
        take({mark.start + double(i) * kWindowSlotSeconds, '-'});
}

void WindowToneReader::take(const Element& element)
{
    if (m_haveLast) {
        // From one element's start to the next: one slot inside a letter, three to the next
        // letter, and a slot and a half more for each "| " between.
        const double slots = (element.onset - m_lastOnset) / kWindowSlotSeconds;
        if (slots >= 2) {
            endLetter();
            m_separatorsDue = int(std::max(0L, std::lround((slots - 3) / 1.5)));
        }
    }
    m_letter += element.code;
    m_lastOnset = element.onset;
    m_haveLast = true;
    m_wordEnded = false;
}

void WindowToneReader::endLetter()
{
    if (m_letter.empty())
        return;
    if (m_wroteLetter)
        for (; m_separatorsDue > 0; --m_separatorsDue)
            m_output += "| ";
    m_separatorsDue = 0;
    m_output += m_letter;
    m_output += "  ";
    m_letter.clear();
    m_wroteLetter = true;
}

void WindowToneReader::advance(double now, bool sounding)
{
    if (!m_haveLast || sounding)
        return;
    // Another element of the letter would have started a slot after the last and been heard
    // by now; a word's next letter comes four and a half slots after the last start.
    const double since = (now - m_lastOnset) / kWindowSlotSeconds;
    if (since > 2.5)
        endLetter();
    if (since > 4.5 && m_wroteLetter)
        m_wordEnded = true;
}

void WindowToneReader::finish()
{
    endLetter();
}

} // namespace lexovo::morse
