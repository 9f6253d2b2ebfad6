#pragma once

#include "TextStreams.h"

#include <string>
#include <string_view>

namespace lexovo::cli {

// Prints what a listener hears, as it hears it: the text (each code as the sign it stands for:
// letters, digits, punctuation, "<AR>" and the other procedure signs) a word at a time, each word
// once it is complete, or a letter at a time, each letter as soon as it is known; or the Morse line
// itself letter by letter; and a newline at the end. Every piece is flushed at once, so a listener
// at a terminal sees it.
class HeardText {
public:
    enum class Form { text, morse };
    enum class Pace { words, letters };
    HeardText(Form form, Output& out, Pace pace = Pace::words)
        : m_form(form), m_pace(pace), m_out(out)
    {
    }

    // The next piece of the Morse line, in the Morse field's form.
    void morse(std::string_view piece);
    // The silence after the last letter is as long as a word gap: the word is complete.
    void wordEnded();
    // Nothing more comes: what is left is printed, then the newline.
    void finish();

private:
    void printWord();

    Form m_form;
    Pace m_pace;
    Output& m_out;
    std::string m_token;    // a letter's code not yet complete
    std::string m_word;     // the Morse of the word going on
    int m_spacesDue = 0;    // spaces of the text to print before the next word
    bool m_printed = false; // a word has been printed
};

} // namespace lexovo::cli
