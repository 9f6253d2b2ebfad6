#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "WordTiming.h"

namespace lexovo {

struct SynthesizedSpeech {
    std::vector<std::int16_t> samples;
    std::vector<WordMark> marks; // in the order the words are heard
};

// The voice's speed in espeak-ng's words per minute for a rate on the program's -10..10 scale.
int espeakWordsPerMinute(int rate);

// A connection to libespeak-ng in synchronous mode with the default English voice. The library
// keeps its state in globals: it is loaded once for all connections of the process (from the
// data of the first connection that succeeds), every call is serialised, and it is let go when
// the last connection closes. Callers keep one connection on one thread.
class EspeakConnection {
public:
    // dataPath: the directory that holds "espeak-ng-data"; empty for the library's own choice.
    // It counts only while the library is not loaded yet. Throws Failure with the library's
    // description of what went wrong (no data, no voice).
    explicit EspeakConnection(const QString& dataPath = {});
    ~EspeakConnection();
    EspeakConnection(const EspeakConnection&) = delete;
    EspeakConnection& operator=(const EspeakConnection&) = delete;

    // Renders the whole text at once (far faster than it is spoken). Throws Failure.
    SynthesizedSpeech synthesize(const QString& text, int rate);

private:
    QString m_dataPath;
};

} // namespace lexovo
