#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace lexovo {

// espeak-ng renders 16-bit mono PCM at this rate.
inline constexpr int SpeechSampleRate = 22050;

constexpr std::int64_t samplesOfMs(std::int64_t ms)
{
    return ms * SpeechSampleRate / 1000;
}

constexpr std::int64_t samplesOfUSecs(std::int64_t us)
{
    return us * SpeechSampleRate / 1000000;
}

// One word of a rendering: where its sound begins and where it stands in the spoken text.
struct WordMark {
    std::int64_t sample = 0; // first sample of the word's sound
    int position = 0;        // zero-based, in UTF-16 code units of the text
    int length = 0;          // in UTF-16 code units

    bool operator==(const WordMark&) const = default;
};

// Turns one espeak-ng word event into a mark on the text: espeak counts 1-based Unicode code
// points, the text is UTF-16. Returns false for events that name no place in the text.
bool wordMarkFromEspeak(const QString& text, int textPosition, int codePointLength, WordMark& mark);

// When the words of the speech handed to the sound output are due. The clock is the output's
// stream, in samples since it was opened: a rendering's marks are placed where its first sample
// is written, and a word is due once the output has played as far as its first sample. Words
// come out in the order they were added, each once.
class WordSchedule {
public:
    struct Word {
        int streamNumber = 0;
        int position = 0;
        int length = 0;

        bool operator==(const Word&) const = default;
    };

    // The rendering of request streamNumber, sampleCount samples long with the given marks,
    // whose first sample goes into the stream at start.
    void add(std::int64_t start, int streamNumber, const std::vector<WordMark>& marks,
             std::int64_t sampleCount);
    // Takes the words due once the output has played up to played.
    std::vector<Word> takeDue(std::int64_t played);
    // Forgets the words not yet due: what was queued is cut off.
    void clearWords() { m_due.clear(); }
    // A newly opened stream: nothing is due and nothing is left to play.
    void restart();

    bool hasWords() const { return !m_due.empty(); }
    // Whether there is still speech to hear once the output has played up to played.
    bool sounding(std::int64_t played) const { return !m_due.empty() || played < m_speechEnd; }
    // Where the last rendering's sound ends in the stream.
    std::int64_t speechEnd() const { return m_speechEnd; }

private:
    struct DueWord {
        std::int64_t sample;
        Word word;
    };
    std::deque<DueWord> m_due;
    std::int64_t m_speechEnd = 0;
};

} // namespace lexovo
