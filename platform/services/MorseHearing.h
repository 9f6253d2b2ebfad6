#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace lexovo {

// What a listener has found about the sound so far.
struct HeardSound {
    double pitchHz = 0;     // the tone's pitch (the dot's, for the window's tones); 0: none yet
    double dashPitchHz = 0; // the dash's pitch, for the window's tones
    bool windowTones = false;
    double wpm = 0;        // the letters' speed; 0: not known yet
    double overallWpm = 0; // the speed with the gaps as sent (lower under Farnsworth spacing)
};

// A listener fed sound as it comes, a block at a time.
class LiveListener {
public:
    virtual ~LiveListener() = default;
    virtual void feed(std::span<const float> samples) = 0;
    // The sound has ended: what is left is decided.
    virtual void finish() = 0;
    // The part of the Morse line recognised since the last call, in the Morse field's form (each
    // letter's code followed by two spaces, "| " between words).
    virtual QString takeMorse() = 0;
    virtual HeardSound heard() const = 0;
};

// A sound file read to its end: the Morse line heard in it, and what was found about the sound.
struct HeardFile {
    QString morse;
    HeardSound heard;
};

// How far the reading of a file has come: seconds of sound read, and the file's length in
// seconds (0 when it cannot tell). Returns false to stop reading.
using FileProgress = std::function<bool(double secondsRead, double totalSeconds)>;

// Morse read back from sound: live, from blocks of samples, or from a sound file (WAV, FLAC,
// Ogg Vorbis or MP3). The listener finds the tone, the speed and the spacing by itself, and
// reads only the letters the code tables know.
class MorseHearing {
public:
    virtual ~MorseHearing() = default;
    // A listener for live sound at this rate, which answers within about two seconds of a
    // letter's sound.
    virtual std::unique_ptr<LiveListener> listen(int sampleRate) = 0;
    // Reads a sound file on the calling thread, whichever it is, calling progress now and then.
    // Returns nothing when progress asked to stop. Throws lexovo::Failure, with a line that names
    // the file and says why, when the file cannot be read as sound.
    virtual std::optional<HeardFile> readFile(const QString& path,
                                              const FileProgress& progress) = 0;
};

} // namespace lexovo
