/*
 * Tests the code tables and their lookups: a structural check over every row, spot checks of
 * listed rows through a parameterized suite, rejection of characters with no row, and Morse lookup
 * in both directions over the whole table. Failure messages print UTF-16 views through ascii.
 */
#include "CodeTables.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace lexovo;

namespace {

// Narrows each code unit to char, so it reads properly only for ASCII. It is used only in failure
// messages.
std::string ascii(std::u16string_view s)
{
    return std::string(s.begin(), s.end());
}

// Drops the two trailing spaces, so ".-  " gives ".-". The first test checks that every code has
// them.
std::u16string_view withoutMorseTerminator(std::u16string_view code)
{
    return code.substr(0, code.size() - 2);
}

} // namespace

TEST(CodeTables, EveryRowKeepsTheShapeTheDecodersRelyOn)
{
    // Holds the codes without their terminator, so a code reused by two rows is reported.
    std::set<std::u16string_view> codes;
    for (std::size_t row = 0; row < kRowCount; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // The row's single character, as the next assertion requires.
        const char16_t letter = TextLetters[row].front();
        ASSERT_EQ(TextLetters[row].size(), 1u);

        for (const CodeTable* table : {&NATOWords, &WESTERNWords}) {
            auto word = (*table)[row];
            // One word, then exactly one space; it starts with the row's character in either case.
            ASSERT_GE(word.size(), 2u);
            EXPECT_EQ(word.back(), u' ');
            EXPECT_EQ(word.find(u' '), word.size() - 1) << ascii(word);
            // The lookup must accept either case, so both "alpha " and "Juliet " map back to their
            // rows.
            EXPECT_EQ(rowOfCharacter(word.front()), static_cast<int>(row)) << ascii(word);
            // Neither '|' nor ',' may appear in a word.
            EXPECT_EQ(word.find_first_of(u"|,"), std::u16string_view::npos);
        }

        auto code = MORSECodes[row];
        ASSERT_GE(code.size(), 3u);
        EXPECT_EQ(code.substr(code.size() - 2), u"  ");
        EXPECT_EQ(withoutMorseTerminator(code).find_first_not_of(u".-"), std::u16string_view::npos);
        EXPECT_TRUE(codes.insert(withoutMorseTerminator(code)).second) << "duplicate code";

        // Ties the TextLetters entry to the row that rowOfCharacter gives it.
        EXPECT_EQ(rowOfCharacter(letter), static_cast<int>(row));
    }
}

// One expected row. character may be upper case, as with 'B' and 'Z', while letter is always the
// lowercase table entry.
struct RowCase {
    char16_t character;
    int row;
    std::u16string_view nato, western, letter, morse;
};

class CodeTableRows : public testing::TestWithParam<RowCase> {};

TEST_P(CodeTableRows, HoldTheListedEntries)
{
    const auto& c = GetParam();
    ASSERT_EQ(rowOfCharacter(c.character), c.row);
    EXPECT_EQ(NATOWords[c.row], c.nato);
    EXPECT_EQ(WESTERNWords[c.row], c.western);
    EXPECT_EQ(TextLetters[c.row], c.letter);
    EXPECT_EQ(MORSECodes[c.row], c.morse);
}

// Each case is named after its row, for example row25 for 'Z'.
INSTANTIATE_TEST_SUITE_P(SpotChecks, CodeTableRows,
                         testing::Values(RowCase{u'a', 0, u"alpha ", u"Adams ", u"a", u".-  "},
                                         RowCase{u'B', 1, u"bravo ", u"Boston ", u"b", u"-...  "},
                                         RowCase{u'j', 9, u"Juliet ", u"John ", u"j", u".---  "},
                                         RowCase{u'm', 12, u"Mike ", u"May ", u"m", u"--  "},
                                         RowCase{u'n', 13, u"November ", u"New-York ", u"n",
                                                 u"-.  "},
                                         RowCase{u'u', 20, u"Uniform ", u"Union ", u"u", u"..-  "},
                                         RowCase{u'x', 23, u"Xray ", u"Xray ", u"x", u"-..-  "},
                                         RowCase{u'Z', 25, u"Zulu ", u"Zero ", u"z", u"--..  "},
                                         RowCase{u'1', 26, u"1 ", u"1 ", u"1", u".----  "},
                                         RowCase{u'9', 34, u"9 ", u"9 ", u"9", u"----.  "},
                                         RowCase{u'0', 35, u"0 ", u"0 ", u"0", u"-----  "}),
                         [](const auto& info) { return "row" + std::to_string(info.param.row); });

TEST(CodeTables, CharactersOutsideTheTablesHaveNoRow)
{
    // These include characters just outside each range ('@' and '[' around A–Z, '`' and '{' around
    // a–z, '/' and ':' around 0–9), accented letters, whitespace, separators and two surrogate
    // halves.
    for (char16_t c : std::u16string(u"é?-\t ,|.@[`{/:\u00c9\xd83d\xde00"))
        EXPECT_EQ(rowOfCharacter(c), kNoRow) << static_cast<int>(c);
}

// Both directions over the whole table: each character encodes to its row's code, and each code
// decodes back to the character.
TEST(CodeTables, MorseLookupIsTheTableReadBackwards)
{
    for (std::size_t row = 0; row < kRowCount; ++row) {
        auto code = withoutMorseTerminator(MORSECodes[row]);
        EXPECT_EQ(rowOfMorseCode(code), static_cast<int>(row)) << ascii(code);
        // Decoding returns the row's character from TextLetters.
        EXPECT_EQ(TrnaslateFromMORSE(code), TextLetters[row].front());
    }
    // ".- " differs from row 0's code only by a trailing space, so the lookup must match exactly
    // and not trim.
    for (std::u16string_view notACode : {u"", u"......", u".-.-.-", u"-----.", u".- ", u"x", u"|"})
        EXPECT_EQ(rowOfMorseCode(notACode), kNoRow) << ascii(notACode);
}
