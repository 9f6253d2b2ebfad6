#pragma once

#include "SoundCommands.h"

namespace lexovo::cli {

// The keyer's sound of the request's Morse lines (request.keyer), sounded through the desktop's
// sound output or written as a WAVE file. A line ends its last word: lines follow one another a
// word gap apart, and the sound ends with a word gap. Returns the exit status; throws
// std::runtime_error with the message to show.
int playWithKeyer(const PlayRequest& request);

// The keyer's own rate, at which it sounds and by default writes files.
inline constexpr int kKeyerSampleRate = 48000;

} // namespace lexovo::cli
