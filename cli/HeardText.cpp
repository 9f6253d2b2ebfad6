#include "HeardText.h"

#include "MorseAlphabet.h"

namespace lexovo::cli {

void HeardText::morse(std::string_view piece)
{
    if (piece.empty())
        return;
    if (m_form == Form::morse) {
        m_out.write(piece);
        m_out.flush();
        return;
    }
    // Letters' codes are taken whole, a space ending each; "|" is a space of the text.
    for (const char c : piece) {
        if (c != ' ') {
            m_token += c;
            continue;
        }
        if (m_token.empty())
            continue;
        if (m_token == "|") {
            printWord();
            ++m_spacesDue;
        } else {
            m_word += m_token;
            m_word += ' ';
            if (m_pace == Pace::letters)
                printWord();
        }
        m_token.clear();
    }
}

void HeardText::printWord()
{
    if (m_word.empty())
        return;
    const std::string text = morse::textOfMorseLine(m_word);
    m_word.clear();
    if (text.empty())
        return;
    std::string& buffer = m_out.buffer();
    if (m_printed)
        buffer.append(std::size_t(m_spacesDue), ' ');
    m_spacesDue = 0;
    buffer += text;
    m_printed = true;
    m_out.flush();
}

void HeardText::wordEnded()
{
    if (m_form == Form::text)
        printWord();
}

void HeardText::finish()
{
    if (m_form == Form::text) {
        morse(" ");
        printWord();
    }
    m_out.write("\n");
    m_out.flush();
}

} // namespace lexovo::cli
