// The signs sent on the air: the engine's letters and digits unchanged, one sign per code, and
// texts with punctuation and procedure signs to Morse lines and back.

#include "MorseAlphabet.h"

#include "CodeTables.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace lexovo::morse;

namespace {

std::string narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

TEST(MorseAlphabet, StartsWithTheEnginesLettersAndDigitsInTheirOrder)
{
    const auto signs = morseAlphabet();
    ASSERT_GT(signs.size(), lexovo::kRowCount);
    for (std::size_t row = 0; row < lexovo::kRowCount; ++row) {
        EXPECT_EQ(signs[row].text, narrow(lexovo::TextLetters[row]));
        // The engine's entry is the code and its two spaces.
        EXPECT_EQ(std::string(signs[row].code) + "  ", narrow(lexovo::MORSECodes[row]));
    }
}

TEST(MorseAlphabet, EverySignHasACodeOfItsOwnAndBothWaysAgree)
{
    std::set<std::string_view> codes;
    for (const MorseSign& sign : morseAlphabet()) {
        EXPECT_TRUE(codes.insert(sign.code).second) << sign.text << " shares " << sign.code;
        EXPECT_EQ(codeOfSign(sign.text), sign.code) << sign.text;
        EXPECT_EQ(signOfCode(sign.code), sign.text) << sign.code;
    }
}

TEST(MorseAlphabet, ThePunctuationAndProcedureSignsOfTraffic)
{
    struct Case {
        std::string_view text, code, writtenAs;
    };
    const Case cases[] = {
        {"/", "-..-.", "/"},       {"?", "..--..", "?"},      {"=", "-...-", "="},
        {".", ".-.-.-", "."},      {",", "--..--", ","},      {"+", ".-.-.", "<AR>"},
        {"<AR>", ".-.-.", "<AR>"}, {"<ar>", ".-.-.", "<AR>"}, {"<SK>", "...-.-", "<SK>"},
        {"<BT>", "-...-", "="},    {"<KN>", "-.--.", "<KN>"}, {"(", "-.--.", "<KN>"},
        {"Q", "--.-", "q"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeOfSign(c.text), c.code) << c.text;
        EXPECT_EQ(signOfCode(c.code), c.writtenAs) << c.code;
    }
    for (const std::string_view unknown : {"", "ab", "<XX>", "<", "#", "\xc3\xa9", "......."})
        EXPECT_TRUE(codeOfSign(unknown).empty()) << unknown;
    EXPECT_TRUE(signOfCode("").empty());
    EXPECT_TRUE(signOfCode("......").empty());
}

TEST(MorseAlphabet, TextsBecomeTheMorseFieldsLineAndBack)
{
    struct Case {
        std::string_view text, line, back;
    };
    const Case cases[] = {
        // Letters and digits as the window's encoder writes them.
        {"sos", "...  ---  ...  ", "sos"},
        {"cq de k1", "-.-.  --.-  | -..  .  | -.-  .----  ", "cq de k1"},
        {"dl/w1aw?", "-..  .-..  -..-.  .--  .----  .-  .--  ..--..  ", "dl/w1aw?"},
        {"cq <KN>", "-.-.  --.-  | -.--.  ", "cq <KN>"},
        {"73 <sk>", "--...  ...--  | ...-.-  ", "73 <SK>"},
        {"r = ok +", ".-.  | -...-  | ---  -.-  | .-.-.  ", "r = ok <AR>"},
        // What the alphabet lacks is passed over; a lone bracket is not a sign.
        {"a#b", ".-  -...  ", "ab"},
        {"<a>", ".-  ", "a"},
        {"<kn", "-.-  -.  ", "kn"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morseLineOf(c.text), c.line) << c.text;
        EXPECT_EQ(textOfMorseLine(c.line), c.back) << c.line;
    }
}

TEST(MorseAlphabet, TheWindowsDecoderReadsTheLettersOfALineAndDropsTheRest)
{
    // The Morse field may receive a line with punctuation; the window's translation keeps its
    // own letters and drops codes it does not know.
    const std::string line = morseLineOf("dl/w1aw?");
    EXPECT_EQ(lexovo::decodeMorse(std::u16string(line.begin(), line.end())), u"dlw1aw");
}

} // namespace
