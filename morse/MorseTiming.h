#pragma once

// Morse's timing at a speed, for the keyer that sends it and the listener that reads it back.
// No Qt, nothing to link.
//
// PARIS: the word "paris " lasts 50 dots (31 of its elements and the gaps inside its letters,
// 19 of the gaps between its letters and after it), so N words per minute make a dot 1.2 / N s.
// A dot is one dot long, a dash three; between the elements of a letter one dot, between letters
// three units, between words seven. A unit is a dot; with Farnsworth spacing the letters keep
// their speed (c WPM) while the gaps stretch so that the whole runs at s WPM: the 19 units of
// spacing then take t = (60 c - 37.2 s) / (c s) seconds, a unit t / 19.

namespace lexovo::morse {

inline constexpr double kParisElementDots = 31;
inline constexpr double kParisSpacingUnits = 19;
inline constexpr double kParisDots = kParisElementDots + kParisSpacingUnits;
// Seconds of a dot at one word per minute: 60 s over the 50 dots of "paris ".
inline constexpr double kDotSecondsAtOneWpm = 60 / kParisDots;

constexpr double dotSecondsAt(double wpm)
{
    return kDotSecondsAtOneWpm / wpm;
}

constexpr double wpmOfDot(double dotSeconds)
{
    return kDotSecondsAtOneWpm / dotSeconds;
}

// The unit the gaps between letters and words are counted in, for letters at `wpm` and the
// whole at `overallWpm` (Farnsworth spacing; 0, or not below `wpm`: none, the unit is the dot).
constexpr double spacingUnitSecondsAt(double wpm, double overallWpm)
{
    if (overallWpm <= 0 || overallWpm >= wpm)
        return dotSecondsAt(wpm);
    const double spacing = 60 / overallWpm - kParisElementDots * dotSecondsAt(wpm);
    return spacing / kParisSpacingUnits;
}

// The speed of the whole with these gaps: "paris " over its elements and its spacing.
constexpr double overallWpmOf(double dotSeconds, double unitSeconds)
{
    return 60 / (kParisElementDots * dotSeconds + kParisSpacingUnits * unitSeconds);
}

} // namespace lexovo::morse
