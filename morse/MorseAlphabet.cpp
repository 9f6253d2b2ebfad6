/*
 * Builds one table of signs, the engine's letters and digits from the code tables followed by
 * punctuation and procedure signs, and converts between written text and Morse lines through it.
 * Lookups scan the table linearly. Text is matched ignoring case, first in the table and then in
 * the other names; codes are matched exactly and only in the table, so another name is accepted in
 * text but never produced from a code.
 */
#include "MorseAlphabet.h"

#include "CodeTables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace lexovo::morse {

namespace {

// Beyond the engine's letters and digits (ITU-R M.1677-1, and the procedure signs as operators
// write them).
constexpr std::array<MorseSign, 14> kSignsOnTheAir = {{
    // punctuation
    {".", ".-.-.-"},
    {",", "--..--"},
    {"?", "..--.."},
    {"/", "-..-."},
    {"=", "-...-"},
    {":", "---..."},
    {"'", ".----."},
    {"-", "-....-"},
    {")", "-.--.-"},
    {"\"", ".-..-."},
    {"@", ".--.-."},
    // procedure signs
    {"<AR>", ".-.-."},
    {"<SK>", "...-.-"},
    {"<KN>", "-.--."},
}};

// Other names of codes above, accepted in text.
constexpr std::array<MorseSign, 3> kOtherNames = {{
    {"+", ".-.-."},
    {"<BT>", "-...-"},
    {"(", "-.--."},
}};

// With codeOnly set, every character but '.' and '-' is dropped, so a code entry keeps only its
// dots and dashes.
std::string narrowed(std::u16string_view entry, bool codeOnly)
{
    std::string result;
    for (const char16_t c : entry)
        if (!codeOnly || c == u'.' || c == u'-')
            result += char(c);
    return result;
}

struct Alphabet {
    std::vector<std::string> storage; // the letters' and digits' texts and codes, kept in place
    std::vector<MorseSign> signs;

    // The views in signs are taken only after storage is filled, and storage is never changed
    // afterwards, so they keep pointing at its strings.
    Alphabet()
    {
        storage.reserve(2 * kRowCount);
        for (std::size_t row = 0; row < kRowCount; ++row) {
            storage.push_back(narrowed(TextLetters[row], false));
            storage.push_back(narrowed(MORSECodes[row], true));
        }
        for (std::size_t row = 0; row < kRowCount; ++row)
            signs.push_back({storage[2 * row], storage[2 * row + 1]});
        signs.insert(signs.end(), kSignsOnTheAir.begin(), kSignsOnTheAir.end());
    }
};

const Alphabet& alphabet()
{
    // Built once, on the first call, and shared by every lookup after it.
    static const Alphabet instance;
    return instance;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

std::span<const MorseSign> morseAlphabet()
{
    return alphabet().signs;
}

std::string_view codeOfSign(std::string_view text)
{
    for (const MorseSign& sign : alphabet().signs)
        if (sameIgnoringCase(sign.text, text))
            return sign.code;
    for (const MorseSign& sign : kOtherNames)
        if (sameIgnoringCase(sign.text, text))
            return sign.code;
    return {};
}

std::string_view signOfCode(std::string_view code)
{
    // Without this check, an empty code could match a sign whose narrowed code is empty.
    if (code.empty())
        return {};
    for (const MorseSign& sign : alphabet().signs)
        if (sign.code == code)
            return sign.text;
    return {};
}

std::string morseLineOf(std::string_view text)
{
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            line += "| ";
            ++at;
            continue;
        }
        std::size_t length = 1;
        // For example, "<KN>" is taken whole, while "<X" has no closing bracket, so the '<' alone
        // is looked up, found empty and skipped.
        if (text[at] == '<') {
            // A procedure sign is its name between angle brackets; a lone "<" is no sign.
            const std::size_t close = text.find('>', at);
            if (close != std::string_view::npos &&
                !codeOfSign(text.substr(at, close + 1 - at)).empty())
                length = close + 1 - at;
        }
        const std::string_view code = codeOfSign(text.substr(at, length));
        if (!code.empty()) {
            line += code;
            line += "  ";
        }
        at += length;
    }
    return line;
}

std::string textOfMorseLine(std::string_view line)
{
    std::string text;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        // find returns npos for the last token, and min turns that into the line's end. A "|"
        // token is a word gap, and an unknown code adds nothing.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view token = line.substr(at, end - at);
        if (token == "|")
            text += ' ';
        else
            text += signOfCode(token);
        at = end;
    }
    return text;
}

} // namespace lexovo::morse
