#pragma once

#include "MorseHearing.h"

namespace lexovo {

// Morse heard in sound by the program's listener (morse/MorseListener.h), sound files read with
// libsndfile. Built into the listening module, lexovo-toy-listen.so, which the window loads the
// first time it listens; lexovo_listening is the same code as a library, for the tests.
class ListenerHearing : public MorseHearing {
public:
    std::unique_ptr<LiveListener> listen(int sampleRate) override;
    std::optional<HeardFile> readFile(const QString& path, const FileProgress& progress) override;
};

} // namespace lexovo
