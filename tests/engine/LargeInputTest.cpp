// A million characters through the encoder and the decoders: a pasted text of that size must
// come out whole and exact, piece for piece, with nothing lost or moved at any position.
// The texts are a block repeated, so every expected result is that block's rendering, written
// out here by hand, repeated the same number of times.

#include "Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

using namespace lexovo;

namespace {

constexpr std::size_t kLength = 1'000'000;

std::u16string repeated(std::u16string_view block, std::size_t times)
{
    std::u16string text;
    text.reserve(block.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += block;
    return text;
}

std::string ascii(std::u16string_view s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Compares texts of millions of characters without printing them: a failure names the first
// differing position and shows the text around it.
testing::AssertionResult sameText(std::u16string_view actual, std::u16string_view expected)
{
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end())
        return testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(a - actual.begin());
    const std::size_t from = at < 20 ? 0 : at - 20;
    return testing::AssertionFailure()
           << "lengths " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << ": \"" << ascii(actual.substr(from, 60)) << "\" instead of \""
           << ascii(expected.substr(std::min(from, expected.size()), 60)) << "\"";
}

// Every letter of either case, every digit, the space, the comma and a letter outside ASCII.
constexpr std::u16string_view kTextBlock = u"abcdefghijklmnopqrstuvwxyz 1234567890,Q\u00e9";

constexpr std::u16string_view kNatoBlock =
    u"alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november "
    u"oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu "
    u"| 1 2 3 4 5 6 7 8 9 0 , quebec ";
constexpr std::u16string_view kWesternBlock =
    u"adams boston chicago denver easy frank george henry ida john king lincoln may new-york "
    u"ocean peter queen roger sugar thomas union victor william xray young zero "
    u"| 1 2 3 4 5 6 7 8 9 0 , queen ";
constexpr std::u16string_view kMorseBlock =
    u".-  -...  -.-.  -..  .  ..-.  --.  ....  ..  .---  -.-  .-..  --  -.  ---  .--.  --.-  "
    u".-.  ...  -  ..-  ...-  .--  -..-  -.--  --..  "
    u"| .----  ..---  ...--  ....-  .....  -....  --...  ---..  ----.  -----  --.-  ";

} // namespace

TEST(LargeInputTest, MillionCharacterTextEncodesAndDecodesExactly)
{
    static_assert(kLength % kTextBlock.size() == 0);
    const std::size_t blocks = kLength / kTextBlock.size();
    const std::u16string text = repeated(kTextBlock, blocks);
    ASSERT_EQ(text.size(), kLength);

    const CodeRenderings rendered = translateText(text);
    EXPECT_EQ(rendered.nato.size(), blocks * kNatoBlock.size());
    EXPECT_EQ(rendered.western.size(), blocks * kWesternBlock.size());
    EXPECT_EQ(rendered.morse.size(), blocks * kMorseBlock.size());
    EXPECT_TRUE(sameText(rendered.nato, repeated(kNatoBlock, blocks)));
    EXPECT_TRUE(sameText(rendered.western, repeated(kWesternBlock, blocks)));
    EXPECT_TRUE(sameText(rendered.morse, repeated(kMorseBlock, blocks)));
    // The very end, where a length mistake would show first.
    EXPECT_EQ(ascii(std::u16string_view(rendered.nato).substr(rendered.nato.size() - 20)),
              " 6 7 8 9 0 , quebec ");
    EXPECT_EQ(ascii(std::u16string_view(rendered.morse).substr(rendered.morse.size() - 14)),
              " -----  --.-  ");

    // Back: the upper-case Q comes back lower case, the letter outside ASCII is gone, and Morse
    // has no comma.
    const std::u16string phoneticText =
        repeated(u"abcdefghijklmnopqrstuvwxyz 1234567890,q", blocks);
    EXPECT_TRUE(sameText(decodePhonetic(rendered.nato), phoneticText));
    EXPECT_TRUE(sameText(decodePhonetic(rendered.western), phoneticText));
    EXPECT_TRUE(sameText(decodeMorse(rendered.morse),
                         repeated(u"abcdefghijklmnopqrstuvwxyz 1234567890q", blocks)));
}

TEST(LargeInputTest, MillionCharacterLinesDecodeExactly)
{
    // A pasted phonetic line: padded words, a word after a bar, a digit word, a comma word, a
    // word without a rendering and a hyphenated word, each giving its first character.
    constexpr std::u16string_view phoneticBlock = u"sierra |x  0alpha ,b !bang x-ray yankee ";
    static_assert(kLength % phoneticBlock.size() == 0);
    const std::u16string phoneticLine = repeated(phoneticBlock, kLength / phoneticBlock.size());
    ASSERT_EQ(phoneticLine.size(), kLength);
    const std::u16string fromPhonetic = decodePhonetic(phoneticLine);
    EXPECT_TRUE(sameText(fromPhonetic, repeated(u"s 0,!xy", kLength / phoneticBlock.size())));
    // Its canonical form drops the "!" and keeps the rest.
    EXPECT_TRUE(sameText(translateText(fromPhonetic).nato,
                         repeated(u"sierra | 0 , xray yankee ", kLength / phoneticBlock.size())));

    // A pasted Morse line with single spaces, a token that is no code, and a bar.
    constexpr std::u16string_view morseBlock = u"... --- .-.-.- | .- ";
    static_assert(kLength % morseBlock.size() == 0);
    const std::u16string morseLine = repeated(morseBlock, kLength / morseBlock.size());
    ASSERT_EQ(morseLine.size(), kLength);
    const std::u16string fromMorse = decodeMorse(morseLine);
    EXPECT_TRUE(sameText(fromMorse, repeated(u"so a", kLength / morseBlock.size())));
    EXPECT_TRUE(sameText(translateText(fromMorse).morse,
                         repeated(u"...  ---  | .-  ", kLength / morseBlock.size())));
}
