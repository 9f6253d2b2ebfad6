#pragma once

// The window's Morse sound ("Play MORSE") as numbers, for everything that makes it or reads it
// back: the tone generator run at build time, the window's playback, `lexovo play --wav` and the
// listener. No Qt, nothing to link.
//
// The sound is laid out on a grid of kWindowSampleRate samples a second: "." sounds the Dot tone
// and "-" the Line tone, each at the start of a slot of kWindowSlotMs; a space is a silent slot
// and "|" half of one. Both tones are triangle waves, given here by their length and their
// period in samples of the grid.

namespace lexovo::morse {

inline constexpr int kWindowSampleRate = 44100;
inline constexpr int kWindowSlotMs = 600;
inline constexpr int kWindowHalfSlotMs = kWindowSlotMs / 2;
inline constexpr int kWindowSlotSamples = kWindowSampleRate * kWindowSlotMs / 1000;
inline constexpr int kWindowHalfSlotSamples = kWindowSampleRate * kWindowHalfSlotMs / 1000;
inline constexpr double kWindowSlotSeconds = kWindowSlotMs / 1000.0;

// The Dot tone: 109.5 ms, a period of 25.72 samples (1715 Hz).
inline constexpr int kWindowDotSamples = 4829;
inline constexpr double kWindowDotPeriodSamples = 25.72;
// The Line tone: 596.3 ms, a period of 16.38 samples (2692 Hz). It stops a few milliseconds
// before its slot ends, so dashes in a row sound as one long tone with short breaks.
inline constexpr int kWindowDashSamples = 26295;
inline constexpr double kWindowDashPeriodSamples = 16.38;

inline constexpr double kWindowDotHz = kWindowSampleRate / kWindowDotPeriodSamples;
inline constexpr double kWindowDashHz = kWindowSampleRate / kWindowDashPeriodSamples;
inline constexpr double kWindowDotSeconds = double(kWindowDotSamples) / kWindowSampleRate;
inline constexpr double kWindowDashSeconds = double(kWindowDashSamples) / kWindowSampleRate;
// The silence between two dashes in a row.
inline constexpr double kWindowDashBreakSeconds = kWindowSlotSeconds - kWindowDashSeconds;

} // namespace lexovo::morse
