#include "CodeTables.h"

namespace lexovo {

// The entries keep the case in which they were drawn up ("alpha", "bravo" lower case, the rest
// capitalised). The phonetic fields lower-case whatever is written to them, so the case never
// shows; the encoder lower-cases on the way out to hand the fields their final text.
const CodeTable NATOWords = {
    // a-m
    u"alpha ", u"bravo ", u"Charlie ", u"Delta ", u"Echo ", u"Foxtrot ", u"Golf ", u"Hotel ",
    u"India ", u"Juliet ", u"Kilo ", u"Lima ", u"Mike ",
    // n-z
    u"November ", u"Oscar ", u"Papa ", u"Quebec ", u"Romeo ", u"Sierra ", u"Tango ", u"Uniform ",
    u"Victor ", u"Whiskey ", u"Xray ", u"Yankee ", u"Zulu ",
    // 1-9, then 0: digits are spoken as themselves
    u"1 ", u"2 ", u"3 ", u"4 ", u"5 ", u"6 ", u"7 ", u"8 ", u"9 ", u"0 ",
};

const CodeTable WESTERNWords = {
    // a-m
    u"Adams ", u"Boston ", u"Chicago ", u"Denver ", u"Easy ", u"Frank ", u"George ", u"Henry ",
    u"Ida ", u"John ", u"King ", u"Lincoln ", u"May ",
    // n-z; "New-York" is one word, so it decodes to its first letter like any other
    u"New-York ", u"Ocean ", u"Peter ", u"Queen ", u"Roger ", u"Sugar ", u"Thomas ", u"Union ",
    u"Victor ", u"William ", u"Xray ", u"Young ", u"Zero ",
    // 1-9, then 0
    u"1 ", u"2 ", u"3 ", u"4 ", u"5 ", u"6 ", u"7 ", u"8 ", u"9 ", u"0 ",
};

const CodeTable TextLetters = {
    u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k", u"l", u"m",
    u"n", u"o", u"p", u"q", u"r", u"s", u"t", u"u", u"v", u"w", u"x", u"y", u"z",
    u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0",
};

// International Morse code (ITU-R M.1677-1), "." a dot and "-" a dash.
const CodeTable MORSECodes = {
    // a-m
    u".-  ", u"-...  ", u"-.-.  ", u"-..  ", u".  ", u"..-.  ", u"--.  ", u"....  ", u"..  ",
    u".---  ", u"-.-  ", u".-..  ", u"--  ",
    // n-z
    u"-.  ", u"---  ", u".--.  ", u"--.-  ", u".-.  ", u"...  ", u"-  ", u"..-  ", u"...-  ",
    u".--  ", u"-..-  ", u"-.--  ", u"--..  ",
    // 1-9, then 0
    u".----  ", u"..---  ", u"...--  ", u"....-  ", u".....  ", u"-....  ", u"--...  ",
    u"---..  ", u"----.  ", u"-----  ",
};

namespace {

constexpr std::size_t kMorseTerminatorLength = 2;
// Codes have at most five elements, so a code read as a binary number with a leading 1
// (dot 0, dash 1) is below 64 and indexes a small table built from MORSECodes itself.
constexpr std::size_t kMaxElements = 5;

struct MorseIndex {
    std::array<signed char, 64> rowOfKey{};

    MorseIndex()
    {
        rowOfKey.fill(kNoRow);
        for (std::size_t row = 0; row < kRowCount; ++row) {
            auto code = MORSECodes[row];
            code.remove_suffix(kMorseTerminatorLength);
            unsigned key = 1;
            for (char16_t element : code)
                key = key * 2 + (element == u'-' ? 1 : 0);
            rowOfKey[key] = static_cast<signed char>(row);
        }
    }
};

const MorseIndex& morseIndex()
{
    static const MorseIndex index;
    return index;
}

} // namespace

int rowOfMorseCode(std::u16string_view code)
{
    if (code.empty() || code.size() > kMaxElements)
        return kNoRow;
    unsigned key = 1;
    for (char16_t element : code) {
        if (element == u'.')
            key = key * 2;
        else if (element == u'-')
            key = key * 2 + 1;
        else
            return kNoRow;
    }
    return morseIndex().rowOfKey[key];
}

} // namespace lexovo
