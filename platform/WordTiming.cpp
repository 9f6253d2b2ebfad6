#include "WordTiming.h"

namespace lexovo {

bool wordMarkFromEspeak(const QString& text, int textPosition, int codePointLength, WordMark& mark)
{
    if (textPosition <= 0 || codePointLength < 0)
        return false;
    // Walk the text by code points; a surrogate pair is one code point and two code units.
    const auto unitsOfCodePoints = [&text](qsizetype from, qsizetype codePoints) {
        qsizetype unit = from;
        for (; codePoints > 0 && unit < text.size(); --codePoints) {
            const bool pair = text.at(unit).isHighSurrogate() && unit + 1 < text.size() &&
                              text.at(unit + 1).isLowSurrogate();
            unit += pair ? 2 : 1;
        }
        return unit;
    };
    const qsizetype start = unitsOfCodePoints(0, textPosition - 1);
    const qsizetype end = unitsOfCodePoints(start, codePointLength);
    if (end == start)
        return false; // past the end of the text, or an empty word
    mark.position = static_cast<int>(start);
    mark.length = static_cast<int>(end - start);
    return true;
}

void WordSchedule::add(std::int64_t start, int streamNumber, const std::vector<WordMark>& marks,
                       std::int64_t sampleCount)
{
    for (const WordMark& mark : marks)
        m_due.push_back({start + mark.sample, {streamNumber, mark.position, mark.length}});
    m_speechEnd = start + sampleCount;
}

std::vector<WordSchedule::Word> WordSchedule::takeDue(std::int64_t played)
{
    std::vector<Word> words;
    while (!m_due.empty() && m_due.front().sample <= played) {
        words.push_back(m_due.front().word);
        m_due.pop_front();
    }
    return words;
}

void WordSchedule::restart()
{
    m_due.clear();
    m_speechEnd = 0;
}

} // namespace lexovo
