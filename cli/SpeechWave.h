#pragma once

#include "SoundCommands.h"

#include <QString>

namespace lexovo::cli {

// What the voice speaks for a line of say's input: lower-cased, as the field holds it, and
// without NUL characters, which the translations pass over as they pass over any character they
// have no code for; the voice would take one for the end of the text and drop the rest.
QString spokenText(const QString& line);

// The speech `say` would sound (request.text at request.rate), written as a WAVE file at the
// voice's own rate and format instead (16-bit mono), each line rendered and written as it is
// read. Needs no sound server. Returns the exit status; throws std::runtime_error with the
// message to show.
int writeSpeechWave(const SayRequest& request);

} // namespace lexovo::cli
