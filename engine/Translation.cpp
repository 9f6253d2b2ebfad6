#include "Translation.h"

#include "CodeTables.h"

namespace lexovo {

namespace {

// The phonetic fields store lower case; the tables hold ASCII only, so ASCII folding is exact.
void appendLowerCase(std::u16string& out, std::u16string_view entry)
{
    for (char16_t c : entry)
        out.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c);
}

} // namespace

std::vector<std::u16string_view> SplitWords(std::u16string_view text)
{
    std::vector<std::u16string_view> words;
    forEachWord(text, [&](std::u16string_view word) { words.push_back(word); });
    return words;
}

void TranslateFromText(char16_t s, CodeRenderings& out)
{
    if (s == u',') {
        out.nato += CommaRendering;
        out.western += CommaRendering;
        return;
    }
    if (s == u' ') {
        out.nato += WordSeparator;
        out.western += WordSeparator;
        out.morse += WordSeparator;
        return;
    }
    const int row = rowOfCharacter(s);
    if (row == kNoRow)
        return;
    appendLowerCase(out.nato, NATOWords[row]);
    appendLowerCase(out.western, WESTERNWords[row]);
    out.morse += MORSECodes[row];
}

CodeRenderings translateText(std::u16string_view text)
{
    CodeRenderings out;
    // Longest entries: "november " (9), "new-york " (9), "-----  " (7).
    out.nato.reserve(text.size() * 9);
    out.western.reserve(text.size() * 9);
    out.morse.reserve(text.size() * 7);
    for (char16_t c : text)
        TranslateFromText(c, out);
    return out;
}

std::u16string decodePhonetic(std::u16string_view line)
{
    std::u16string text;
    forEachWord(line, [&](std::u16string_view word) {
        text.push_back(word.front() == u'|' ? u' ' : word.front());
    });
    return text;
}

std::optional<char16_t> TrnaslateFromMORSE(std::u16string_view token)
{
    if (token == u"|")
        return u' ';
    const int row = rowOfMorseCode(token);
    if (row == kNoRow)
        return std::nullopt;
    return TextLetters[row].front();
}

std::u16string decodeMorse(std::u16string_view line)
{
    std::u16string text;
    forEachWord(line, [&](std::u16string_view token) {
        if (auto c = TrnaslateFromMORSE(token))
            text.push_back(*c);
    });
    return text;
}

} // namespace lexovo
