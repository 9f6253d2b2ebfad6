#pragma once

#include "SoundCommands.h"

namespace lexovo::cli {

// The speech `say` would sound (request.text at request.rate), written as a WAVE file at the
// voice's own rate and format instead (16-bit mono), each line rendered and written as it is
// read. Needs no sound server. Returns the exit status; throws std::runtime_error with the
// message to show.
int writeSpeechWave(const SayRequest& request);

} // namespace lexovo::cli
