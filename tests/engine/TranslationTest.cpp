/*
 * Pins down SplitWords, the encoder (translateText, TranslateFromText, appendRendering) and the
 * two decoders, first case by case and then on random texts. The random tests check three things:
 * the decoders invert the encoder, encoding one field in pieces equals encoding it whole, and
 * decodeMorse equals TrnaslateFromMORSE applied token by token. Each random test uses a fixed
 * seed, so every run repeats the same texts.
 */
#include "CodeTables.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace lexovo;

namespace {

// Turns UTF-16 text into printable ASCII for failure messages and comparisons. Each code unit
// below 0x80 is kept as is and every other unit becomes '?', so two texts that differ only in
// non-ASCII units print the same.
std::string ascii(std::u16string_view s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

// ---- SplitWords ----

struct SplitCase {
    // Becomes the generated test name through the instantiation lambda, so it must hold only
    // letters, digits and underscores, as GoogleTest requires of parameter names.
    const char* name;
    std::u16string_view text;
    std::vector<std::u16string_view> words;
};

class SplitWordsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, YieldsEveryRunOfNonSpaces)
{
    // The cases show that only the space separates words: tabs, bars, commas and hyphens stay
    // inside a word, and leading, trailing or repeated spaces yield no empty word.
    EXPECT_EQ(SplitWords(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWordsTest,
    testing::Values(SplitCase{"empty", u"", {}}, SplitCase{"spacesOnly", u"    ", {}},
                    SplitCase{"padded", u"   alpha   bravo  ", {u"alpha", u"bravo"}},
                    SplitCase{"lastWordOfOneCharacter", u"sierra o", {u"sierra", u"o"}},
                    SplitCase{"onlySpaceSeparates", u"a\tb|c,d-e x", {u"a\tb|c,d-e", u"x"}},
                    SplitCase{"single", u"a", {u"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Encoder ----

struct EncodeCase {
    const char* name;
    std::u16string_view text;
    // Empty braces mean all three renderings are empty, as for "?!" and the empty text.
    CodeRenderings expected;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesTheThreeRenderings)
{
    const auto result = translateText(GetParam().text);
    // The expected renderings are pure ASCII, so an unexpected non-ASCII unit in the result shows
    // as '?' and fails the comparison.
    EXPECT_EQ(ascii(result.nato), ascii(GetParam().expected.nato));
    EXPECT_EQ(ascii(result.western), ascii(GetParam().expected.western));
    EXPECT_EQ(ascii(result.morse), ascii(GetParam().expected.morse));
}

// Worked example "sos 1, a": each letter gives its word and a space, a space gives "| ", a digit
// itself and a space, and a comma gives ", " in both phonetic fields but nothing in Morse, where
// every code is followed by two spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeTest,
    testing::Values(
        EncodeCase{"sos", u"sos", {u"sierra oscar sierra ", u"sugar ocean sugar ", u"...  ---  ...  "}},
        EncodeCase{"workedExample",
                   u"sos 1, a",
                   {u"sierra oscar sierra | 1 , | alpha ", u"sugar ocean sugar | 1 , | adams ",
                    u"...  ---  ...  | .----  | .-  "}},
        EncodeCase{"leadingSpaces", u"  a", {u"| | alpha ", u"| | adams ", u"| | .-  "}},
        EncodeCase{"trailingSpace", u"a ", {u"alpha | ", u"adams | ", u".-  | "}},
        EncodeCase{"commaThenSpace", u"a, b",
                   {u"alpha , | bravo ", u"adams , | boston ", u".-  | -...  "}},
        EncodeCase{"digitsZeroLast", u"2012",
                   {u"2 0 1 2 ", u"2 0 1 2 ", u"..---  -----  .----  ..---  "}},
        EncodeCase{"upperCaseLikeLower", u"AbZ",
                   {u"alpha bravo zulu ", u"adams boston zero ", u".-  -...  --..  "}},
        EncodeCase{"newYorkOneWord", u"n", {u"november ", u"new-york ", u"-.  "}},
        EncodeCase{"nothingRenderable", u"?!", {}},
        // Non-ASCII letters, both halves of a surrogate pair, tabs and the code's own marks
        // are all passed over.
        EncodeCase{"passedOver", u"\u00e9\u00c9\xd83d\xde00\t|-.x",
                   {u"xray ", u"xray ", u"-..-  "}},
        EncodeCase{"loneSurrogates", u"\xd800q\xdfff", {u"quebec ", u"queen ", u"--.-  "}},
        EncodeCase{"empty", u"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encoder, TranslateFromTextAppendsToWhatIsThere)
{
    CodeRenderings fields{u"x", u"y", u"z"};
    // Appends one character's rendering to each field after what is already there. 'A' adds "alpha
    // ", "adams " and ".-  ", and ',' adds ", " to the phonetic fields only.
    TranslateFromText(u'A', fields);
    TranslateFromText(u',', fields);
    EXPECT_EQ(fields, (CodeRenderings{u"xalpha , ", u"yadams , ", u"z.-  "}));
}

// ---- Phonetic decoder ----

struct PhoneticCase {
    const char* name;
    std::u16string_view line;
    std::u16string_view text;
    std::u16string_view canonicalNato; // the NATO field after the command's re-encoding
};

class PhoneticDecodeTest : public testing::TestWithParam<PhoneticCase> {};

TEST_P(PhoneticDecodeTest, EveryWordStandsForItsFirstCharacter)
{
    const auto text = decodePhonetic(GetParam().line);
    EXPECT_EQ(ascii(text), ascii(GetParam().text));
    // ascii maps every surrogate half and other non-ASCII unit to '?', so the raw code units are
    // compared as well to catch a lost or swapped half.
    EXPECT_TRUE(text == GetParam().text) << "code units differ";
    // Re-encoding drops what has no rendering, such as '!' and the emoji, which is why several
    // canonical forms are shorter than the decoded text.
    EXPECT_EQ(ascii(translateText(text).nato), ascii(GetParam().canonicalNato));
}

// Each space-separated word decodes to its first character, except that a word starting with '|'
// gives a space. For example, "sierra oscar sierra | one" yields s, o, s, space and o, giving "sos
// o".
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneticDecodeTest,
    testing::Values(
        PhoneticCase{"notAlphabetWord", u"sierra oscar sierra | one", u"sos o",
                     u"sierra oscar sierra | oscar "},
        PhoneticCase{"western", u"sugar ocean sugar", u"sos", u"sierra oscar sierra "},
        PhoneticCase{"paddedSpaces", u"   alpha   bravo  ", u"ab", u"alpha bravo "},
        PhoneticCase{"lastWordOneCharacter", u"sierra o", u"so", u"sierra oscar "},
        PhoneticCase{"singleCharacter", u"a", u"a", u"alpha "},
        PhoneticCase{"barAlone", u"|", u" ", u"| "},
        PhoneticCase{"barThenMore", u"|x", u" ", u"| "},
        PhoneticCase{"gluedWords", u"alphabravo", u"a", u"alpha "},
        PhoneticCase{"firstLetters", u"one two three", u"ott", u"oscar tango tango "},
        PhoneticCase{"zeroIsALetter", u"zero", u"z", u"zulu "},
        PhoneticCase{"digitFirst", u"0alpha", u"0", u"0 "},
        PhoneticCase{"commaWord", u", alpha", u",a", u", alpha "},
        PhoneticCase{"noRendering", u"!bang", u"!", u""},
        PhoneticCase{"spacesOnly", u"    ", u"", u""},
        PhoneticCase{"digits", u"1 0 ", u"10", u"1 0 "},
        // A character outside the Basic Multilingual Plane is kept whole, both of its halves;
        // a lone half stays the one code unit it is.
        PhoneticCase{"emojiFirst", u"\U0001F600grin \U0001F44Dx", u"\U0001F600\U0001F44D", u""},
        PhoneticCase{"emojiAlone", u"a \U0001D11E", u"a\U0001D11E", u"alpha "},
        PhoneticCase{"loneHighHalf", u"\xD83D" u"abc \xD83D", u"\xD83D\xD83D", u""},
        PhoneticCase{"loneLowHalf", u"\xDE00\xD83D b", u"\xDE00" u"b", u"bravo "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Morse decoder ----

struct MorseCase {
    const char* name;
    std::u16string_view line;
    std::u16string_view text;
    std::u16string_view canonicalMorse;
};

class MorseDecodeTest : public testing::TestWithParam<MorseCase> {};

TEST_P(MorseDecodeTest, DecodesWholeTokensOnly)
{
    const auto text = decodeMorse(GetParam().line);
    EXPECT_EQ(ascii(text), ascii(GetParam().text));
    EXPECT_EQ(ascii(translateText(text).morse), ascii(GetParam().canonicalMorse));
}

// A token decodes only if the whole token is a known code, and a lone "|" gives a space. Tokens
// such as ".-.-.-", "||", "...|" and ".-x" give nothing, and so does "e", which is why "e .-x"
// decodes to empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, MorseDecodeTest,
    testing::Values(MorseCase{"canonical", u"...  ---  ...  ", u"sos", u"...  ---  ...  "},
                    MorseCase{"singleSpaces", u"... --- ...", u"sos", u"...  ---  ...  "},
                    MorseCase{"u", u"..-", u"u", u"..-  "},
                    MorseCase{"lastTokenOneCharacter", u". .", u"ee", u".  .  "},
                    MorseCase{"barAlone", u"|", u" ", u"| "},
                    MorseCase{"codeThenBar", u"...  |", u"s ", u"...  | "},
                    MorseCase{"notACode", u".-.-.-", u"", u""},
                    MorseCase{"unknownDropped", u".-.-.- ...", u"s", u"...  "},
                    MorseCase{"doubleBar", u"||", u"", u""},
                    MorseCase{"barGlued", u"...|", u"", u""},
                    MorseCase{"spacesOnly", u"     ", u"", u""},
                    MorseCase{"digits", u"-----  .----  ", u"01", u"-----  .----  "},
                    MorseCase{"letters", u"e .-x", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Round trips ----

// Decoding the encoder's output gives the text back: every character for the phonetic codes,
// every character but the comma for Morse, which has no comma.
TEST(RoundTrip, DecodersInvertTheEncoder)
{
    // Built from every entry of TextLetters, so the round trip covers each character that table
    // holds.
    std::u16string alphabet;
    for (auto letter : TextLetters)
        alphabet += letter;
    std::mt19937 random(20261215);
    const std::u16string pool = alphabet + u" ,";

    for (int n = 0; n < 200; ++n) {
        // Text 0 is the whole alphabet, a space, a comma and a space, then the alphabet again.
        // Each later text has 1 to 40 characters drawn from a pool that holds only characters both
        // phonetic decoders give back.
        std::u16string text = n == 0 ? alphabet + u" , " + alphabet : u"";
        const int length = 1 + static_cast<int>(random() % 40);
        for (int i = 0; n > 0 && i < length; ++i)
            text.push_back(pool[random() % pool.size()]);
        // Makes a failure show which random text produced it.
        SCOPED_TRACE(ascii(text));

        const auto renderings = translateText(text);
        EXPECT_EQ(decodePhonetic(renderings.nato), text);
        EXPECT_EQ(decodePhonetic(renderings.western), text);
        // Morse has no rendering for the comma, so its decode is expected to equal the text with
        // every comma removed.
        std::u16string withoutCommas;
        for (char16_t c : text)
            if (c != u',')
                withoutCommas.push_back(c);
        EXPECT_EQ(decodeMorse(renderings.morse), withoutCommas);
    }
}

// ---- One field at a time ----

// Encoding one field, piece by piece and cut anywhere, gives what translateText gives that field,
// for characters of every kind: letters of both cases, digits, space, comma, others, surrogates.
TEST(Encoder, OneFieldPieceByPieceEqualsTheWholeRendering)
{
    // Mixes upper and lower case letters, digits, space, comma, the code's own marks, a tab,
    // non-ASCII characters and both halves of a surrogate pair, so a piece boundary can fall
    // inside the pair.
    const std::u16string pool = u"aZm09 ,|-.\t\u00e9\u212a\xd83d\xde00";
    std::mt19937 random(16);
    for (int n = 0; n < 100; ++n) {
        std::u16string text = n == 0 ? u"sos 1, a" : u"";
        // Lengths run from 0 to 59, so the empty text, which must leave only "kept ", is among the
        // cases.
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; n > 0 && i < length; ++i)
            text.push_back(pool[random() % pool.size()]);
        SCOPED_TRACE(ascii(text));

        const auto whole = translateText(text);
        const std::pair<CodeField, const std::u16string*> fields[] = {
            {CodeField::nato, &whole.nato},
            {CodeField::western, &whole.western},
            {CodeField::morse, &whole.morse}};
        for (const auto& [field, expected] : fields) {
            // The prefix shows that appendRendering appends to the output rather than replacing
            // it.
            std::u16string pieces = u"kept ";
            std::size_t at = 0;
            while (at < text.size()) {
                // Pieces are 0 to 6 units long, cut down to what remains. A zero-length piece must
                // append nothing, and the loop ends once a nonzero piece reaches the end of the
                // text.
                const std::size_t length = std::min<std::size_t>(random() % 7, text.size() - at);
                appendRendering(std::u16string_view(text).substr(at, length), field, pieces);
                at += length;
            }
            EXPECT_EQ(ascii(pieces), "kept " + ascii(*expected));
        }
    }
}

// The Morse decoder gives, for any soup of tokens, exactly the characters TrnaslateFromMORSE
// gives each token: codes, near-codes, overlong runs, bars, other characters, runs of spaces.
TEST(MorseDecoder, WholeLineEqualsTokenByToken)
{
    // Dots, dashes, spaces and bars combine into codes, near-codes and runs of spaces, while 'x'
    // and a non-ASCII letter make tokens that are no code.
    const std::u16string pool = u"..---- |||x\u00e9";
    std::mt19937 random(1677);
    for (int n = 0; n < 2000; ++n) {
        std::u16string line;
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i)
            line.push_back(pool[random() % pool.size()]);
        // Every tenth line gets 40 to 69 dashes appended, which fuse with any dashes or dots
        // before them into one token.
        if (n % 10 == 0)
            line += std::u16string(40 + random() % 30, u'-'); // longer than any key
        std::u16string expected;
        // The expected text comes from splitting the line the same way and keeping each token for
        // which TrnaslateFromMORSE returns a value, skipping the rest.
        for (auto token : SplitWords(line))
            if (auto c = TrnaslateFromMORSE(token))
                expected.push_back(*c);
        EXPECT_EQ(ascii(decodeMorse(line)), ascii(expected)) << ascii(line);
    }
}
