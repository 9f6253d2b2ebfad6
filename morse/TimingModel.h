#pragma once

#include "ToneChannel.h"

#include <optional>
#include <span>

namespace lexovo::morse {

// Learns a sender's timing from the marks and spaces heard: the dot, from the marks and the gaps
// inside letters, and separately the unit of the gaps between letters and words, which
// Farnsworth spacing stretches (a letter gap is three of those units and a word gap seven,
// whatever the stretching).
class TimingModel {
public:
    // Takes the timing from the runs heard over the last several seconds: found afresh, and
    // refined from the timing known so far, whichever explains the runs better (so a sender who
    // changes speed is followed, and a good estimate is not thrown away for a noisy stretch).
    // `ending`: nothing more will come, so a few marks are all there is to learn from.
    void fit(std::span<const KeyRun> runs, bool ending = false);

    // Enough marks have been heard for the timing to be known.
    bool established() const { return m_established; }
    // Takes the timing fitted last as known, where one has been; true if it now is.
    bool settle()
    {
        m_established = m_established || m_fitted;
        return m_established;
    }
    double dotSeconds() const { return m_dot; }
    double spacingUnitSeconds() const { return m_unit; }

    // The dot that best explains these runs as marks of one or three dots and gaps of one, three
    // or seven (where two dots fit alike, the one nearer the speed most sent), and the unit that
    // best explains the gaps longer than two dots as three or seven.
    // Given a dot `near`, only dots within a factor of 2.5 of it are tried.
    static double fitDot(std::span<const KeyRun> runs, double near = 0);
    static double fitUnit(std::span<const KeyRun> runs, double dot);
    // How badly runs fit this dot, on average per run: each run's squared distance (in the
    // logarithm) from the nearest of one or three dots for a mark, one, three or seven for a gap,
    // capped. 0 is a perfect fit; runs of random lengths give about 0.1. `pausesFit`: a gap
    // longer than seven dots fits whatever its length, as a pause or a gap stretched by
    // Farnsworth spacing (for the few runs of a short message, where one long gap would outweigh
    // the rest; in a longer stretch it would let noise fit too well).
    static double misfit(double dot, std::span<const KeyRun> runs, bool pausesFit = false);
    // Whether runs fit a third or three times this dot as well as this one.
    static bool ambiguous(std::span<const KeyRun> runs, double dot);

private:
    struct Timing {
        double dot;
        double unit;
    };
    // How badly the timing explains the runs: each run's distance to the nearest length it
    // could have, capped.
    static double cost(const Timing& timing, std::span<const KeyRun> runs);
    // The timing taken again from the runs as it sorts them, a few times over.
    static Timing refined(Timing timing, std::span<const KeyRun> runs);

    double m_dot = 0.06;
    double m_unit = 0.06;
    bool m_established = false;
    bool m_fitted = false;
    std::optional<Timing> m_proposed; // a jump waiting for the next stretch to confirm it
};

} // namespace lexovo::morse
