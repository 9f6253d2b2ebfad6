#pragma once

// Listening: Morse from sound back to the Morse field's line, as the sound comes in.
//
// A MorseListener is fed blocks of mono samples (floats, full scale 1) at any rate from 8 kHz to
// 192 kHz and gives the Morse line it recognises, piece by piece, in the Morse field's form: each
// letter's code followed by two spaces, "| " between words. It reads only the codes of the signs
// sent on the air as letters (MorseAlphabet.h: letters, digits, punctuation, procedure signs),
// and textOfMorseLine() turns the line into text.
//
//     MorseListener listener(rate);
//     while (const std::size_t n = source.read(block))
//         listener.feed(std::span(block.data(), n)), print(listener.takeMorse());
//     listener.finish();
//     print(listener.takeMorse());
//
// It finds the tone's pitch by itself and follows its drift, learns the sender's speed and
// spacing as it goes, needs no level setting, and gives nothing for a recording without Morse.
// It also reads the window's own tones: a dot and a dash at two pitches, in 600 ms slots.
// Memory stays the same whatever the length; a letter comes out about lookAheadSeconds after
// its sound has ended. Fed from a sound card as it records (a few milliseconds at a time), with
// a look-ahead of 1.5 s, the first letter comes out within two seconds of its sound.

#include <memory>
#include <span>
#include <string>

namespace lexovo::morse {

struct ListenerSettings {
    // How long the listener may keep a sound before it decides what it was: longer reads the
    // first letters of a weak or slow signal better, shorter answers sooner.
    double lookAheadSeconds = 3.0;
    // Decide on a second thread while feed() goes on reading: a file is read in about half the
    // time on two cores. What comes out is the same; it may only come out a little later (all of
    // it by finish()).
    bool decideInBackground = false;
};

// What the listener has found about the sound so far.
struct Heard {
    double pitchHz = 0;     // the tone's pitch (the dot's, for the window's tones); 0: none yet
    double dashPitchHz = 0; // the dash's pitch, for the window's tones
    bool windowTones = false;
    double wpm = 0;        // the letters' speed
    double overallWpm = 0; // the speed with the gaps as sent (lower under Farnsworth spacing)
};

class MorseListener {
public:
    explicit MorseListener(double sampleRate, ListenerSettings settings = {});
    ~MorseListener();
    MorseListener(const MorseListener&) = delete;
    MorseListener& operator=(const MorseListener&) = delete;

    // The next samples of the recording.
    void feed(std::span<const float> samples);
    // The recording has ended: what is left is decided.
    void finish();

    // The part of the Morse line recognised since the last call.
    std::string takeMorse();
    // The silence after the last letter is already as long as a word gap: the word is complete.
    bool wordEnded() const;

    Heard heard() const;
    // Seconds of sound fed so far.
    double seconds() const;

private:
    struct Chain;
    std::unique_ptr<Chain> m;
};

} // namespace lexovo::morse
