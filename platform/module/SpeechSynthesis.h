#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "WordTiming.h"

namespace lexovo {

struct SynthesizedSpeech {
    std::vector<std::int16_t> samples;
    std::vector<WordMark> marks; // in the order the words are heard
};

// One piece of a rendering as espeak-ng hands it out: its samples, and the marks of the words
// espeak reported with them, placed in samples from the start of the rendering.
struct SpeechPiece {
    std::span<const std::int16_t> samples;
    std::span<const WordMark> marks;
};
// Takes a piece; returns false to stop the rendering there.
using SpeechPieceSink = std::function<bool(const SpeechPiece& piece)>;

// The voice's speed in espeak-ng's words per minute for a rate on the program's -10..10 scale.
int espeakWordsPerMinute(int rate);

// Keeps espeak-ng from looking for a sound server of its own when it prepares its output (see
// prepareOutput in SpeechSynthesis.cpp), for a process that renders speech only into files and
// needs no server at all. Call before the first rendering; it holds for the whole process.
void renderWithoutSoundServer();

// A connection to libespeak-ng in synchronous mode with the default English voice. The library
// keeps its state in globals: it is loaded once for all connections of the process (from the
// data of the first connection that succeeds), every call is serialised, and it is let go when
// the last connection closes. Callers keep one connection on one thread.
class EspeakConnection {
public:
    // dataPath: the directory that holds "espeak-ng-data"; empty for the library's own choice.
    // It counts only while the library is not loaded yet. Throws Failure with the library's
    // description of what went wrong (no data, no voice). Needs no sound server.
    explicit EspeakConnection(const QString& dataPath = {});
    ~EspeakConnection();
    EspeakConnection(const EspeakConnection&) = delete;
    EspeakConnection& operator=(const EspeakConnection&) = delete;

    // Renders the text piece by piece, handing each piece to sink as soon as it is made (a piece
    // is about 60 ms of sound; rendering is far faster than speaking). The sink may wait before it
    // returns, which holds the rendering there, and it may stop it. The first rendering in a
    // process may wait for the sound server (see prepareOutput in SpeechSynthesis.cpp). Throws
    // Failure.
    void synthesize(const QString& text, int rate, const SpeechPieceSink& sink);
    // Renders the whole text at once. Throws Failure.
    SynthesizedSpeech synthesize(const QString& text, int rate);

private:
    QString m_dataPath;
};

} // namespace lexovo
