/*
 * Reads option values as decimal numbers and adds play's and say's extra options to the parser.
 * readNumber trims spaces and tabs, refuses hexadecimal, non-numbers and non-finite values, and
 * for whole numbers requires an integer form. decimalNumber and belowFullScale check the result
 * against a range and write it back in shortest form for the parser to read. Each option set keeps
 * its bound variables and option pointers in a shared Values, so the parser's references stay
 * valid when the set is returned by value. given() reads them once the command is parsed.
 */
#include "SoundOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace lexovo::cli {

namespace {

// Bounds of --wpm and --farnsworth, in words per minute.
constexpr int kLowestWpm = 5;
constexpr int kHighestWpm = 60;
// The quietest --volume accepted; 0 dB, full scale, is the loudest.
constexpr double kQuietestDb = -60;

// A number as the user wrote it, read in decimal: its value, or why it is none.
struct ReadNumber {
    double value = 0;
    std::string error;
};

std::string shortest(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

std::string notInRange(const std::string& written, double lowest, double highest)
{
    return "Value " + written + " not in range " + shortest(lowest) + " to " + shortest(highest);
}

// Example: "  020 " is trimmed to "020" and read as 20; with Number::whole, "2.5" and "1e3" are
// refused because reading a long long stops at '.' or 'e' before the end.
ReadNumber readNumber(const std::string& written, Number kind)
{
    std::string_view text = written;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return {.error = "an empty value is not a number"};
    // from_chars reads neither octal nor hexadecimal, and takes no plus sign.
    if (text.front() == '+')
        text.remove_prefix(1);
    // Hexadecimal is refused by name, since from_chars would read "0x14" only as far as its 0.
    const std::string_view magnitude = text.substr(text.front() == '-' ? 1 : 0);
    if (magnitude.starts_with("0x") || magnitude.starts_with("0X"))
        return {.error = written + " is not a decimal number"};
    const char* const end = text.data() + text.size();
    ReadNumber number;
    const auto [at, error] = std::from_chars(text.data(), end, number.value);
    // Text left unread, as in "20abc", makes it no number; out of range is handled below instead.
    if (at != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return {.error = written + " is not a number"};
    // On out of range from_chars leaves the value unset, so it is set here: "1e-400" has a minus
    // after its exponent and becomes 0, "-1e400" becomes -HUGE_VAL and fails every range.
    if (error == std::errc::result_out_of_range) {
        // Beyond what a double holds: larger than any range, or as good as 0.
        const std::size_t exponent = text.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() &&
                          text[exponent + 1] == '-';
        number.value = tiny ? 0.0 : text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    } else if (!std::isfinite(number.value)) {
        return {.error = written + " is not a finite number"};
    }
    if (kind == Number::whole) {
        long long whole = 0;
        const auto [wholeAt, wholeError] = std::from_chars(text.data(), end, whole);
        if (wholeAt != end)
            return {.error = written + " is not a whole number"};
        // A whole number too large for long long keeps its double value, which then fails the
        // range check.
        if (wholeError == std::errc())
            number.value = double(whole); // else too large: out of any range, as read
    }
    return number;
}

// The level counts down from full scale: 0 is full scale, -6 half of it. A positive figure
// would be above full scale, and is most likely the level meant without its sign.
std::string belowFullScale(std::string& value)
{
    // The level is read as a decimal, so "-6.5" is taken.
    const ReadNumber db = readNumber(value, Number::decimal);
    if (!db.error.empty())
        return db.error;
    // "6" is refused with a message suggesting "--volume -6", rather than only a range error.
    if (db.value > 0)
        return "the level is in dB below full scale, so it takes a minus sign: --volume -" + value;
    if (db.value < kQuietestDb)
        return notInRange(value, kQuietestDb, 0);
    // The value handed to the parser is the shortest form, as decimalNumber does.
    value = shortest(db.value);
    return {};
}

} // namespace

// Example: "044100" against 8000 to 192000 is read as 44100, passes, and is rewritten as "44100"
// so the parser does not see the leading zero.
CLI::Validator decimalNumber(Number kind, double lowest, double highest)
{
    // Captured by value: the validator is called during parsing, after this call has returned.
    const auto read = [=](std::string& value) -> std::string {
        const ReadNumber number = readNumber(value, kind);
        if (!number.error.empty())
            return number.error;
        if (number.value < lowest || number.value > highest)
            return notInRange(value, lowest, highest);
        value = shortest(number.value);
        return {};
    };
    // Described as the parser describes its own ranges in the help.
    return CLI::Validator(read, std::string(kind == Number::whole ? "INT" : "FLOAT") + " in [" +
                                    shortest(lowest) + " - " + shortest(highest) + "]");
}

// Bound variables hold a value whether or not an option was given, so the option pointers are kept
// to ask count() in given().
struct PracticeOptionSet::Values {
    CLI::Option* wpmOption = nullptr;
    CLI::Option* farnsworthOption = nullptr;
    CLI::Option* rateOption = nullptr;
    KeyerSettings keyer;
    int wavRate = 0;
};

PracticeOptionSet::PracticeOptionSet(CLI::App& play, CLI::Option& wav)
    : m_values(std::make_shared<Values>())
{
    Values& v = *m_values;
    const KeyerSettings defaults;
    // --wpm has no default_val, so v.keyer.wpm keeps KeyerSettings' value until the option is
    // given.
    v.wpmOption = play.add_option("--wpm", v.keyer.wpm,
                                  "Play at N words per minute with standard timing and one pitch, "
                                  "in place of the window's tones (5 to 60)")
                      ->type_name("N")
                      ->transform(decimalNumber(Number::whole, kLowestWpm, kHighestWpm));
    v.farnsworthOption =
        play.add_option("--farnsworth", v.keyer.farnsworthWpm,
                        "Farnsworth spacing: letters at --wpm, the gaps stretched so that the "
                        "whole runs at M words per minute (M below --wpm)")
            ->type_name("M")
            ->transform(decimalNumber(Number::whole, kLowestWpm, kHighestWpm))
            ->needs(v.wpmOption);
    // Every keyer option needs --wpm, so the parser refuses them without it.
    play.add_option("--tone", v.keyer.toneHz, "With --wpm: the pitch in Hz (200 to 2000)")
        ->type_name("HZ")
        ->transform(decimalNumber(Number::whole, 200, 2000))
        ->default_val(defaults.toneHz)
        ->capture_default_str()
        ->needs(v.wpmOption);
    play.add_option("--rise", v.keyer.riseMs,
                    "With --wpm: how long each tone takes to rise and to fall, in ms (1 to 20)")
        ->type_name("MS")
        ->transform(decimalNumber(Number::decimal, 1, 20))
        ->default_val(defaults.riseMs)
        ->capture_default_str()
        ->needs(v.wpmOption);
    play.add_option("--volume", v.keyer.volumeDb,
                    "With --wpm: the tone's level in dB below full scale, written with its "
                    "minus sign (0 to -60)")
        ->type_name("DB")
        ->transform(CLI::Validator(belowFullScale, "", "below full scale"))
        ->default_val(defaults.volumeDb)
        ->capture_default_str()
        ->needs(v.wpmOption);
    // --rate needs --wav; it is not needed for --wpm.
    v.rateOption = play.add_option("--rate", v.wavRate,
                                   "With --wav: samples per second of the file (8000 to 192000; "
                                   "44100 for the window's tones, 48000 with --wpm)")
                       ->type_name("HZ")
                       ->transform(decimalNumber(Number::whole, 8000, 192000))
                       ->needs(&wav);
}

PracticeOptions PracticeOptionSet::given() const
{
    const Values& v = *m_values;
    PracticeOptions options;
    if (v.rateOption->count() > 0)
        options.wavRate = v.wavRate;
    if (v.wpmOption->count() > 0) {
        // Checked here, not in a validator, because it compares two options: with --wpm 20,
        // --farnsworth 15 passes and 20 is refused.
        if (v.farnsworthOption->count() > 0 && v.keyer.farnsworthWpm >= v.keyer.wpm)
            throw CLI::ValidationError("--farnsworth", "the whole must run slower than --wpm " +
                                                           std::to_string(v.keyer.wpm));
        // The keyer settings are handed on only when --wpm was given.
        options.keyer = v.keyer;
    }
    return options;
}

struct SayOptionSet::Values {
    CLI::Option* wavOption = nullptr;
    int rate = kSpeakingRate;
    std::string wavPath;
};

// Unlike play's set, --rate here always has a value, its default being shown in the help.
SayOptionSet::SayOptionSet(CLI::App& say) : m_values(std::make_shared<Values>())
{
    Values& v = *m_values;
    say.add_option("--rate", v.rate,
                   "The voice's speed, -10 (slowest) to 10 (fastest), 0 its normal speed; the "
                   "window speaks at -5")
        ->type_name("N")
        ->transform(decimalNumber(Number::whole, -10, 10))
        ->capture_default_str();
    v.wavOption = say.add_option("--wav", v.wavPath,
                                 "Write the speech to FILE instead of speaking it (22050 Hz, mono, "
                                 "16-bit), '-' for standard output")
                      ->type_name("FILE");
}

SayOptions SayOptionSet::given() const
{
    SayOptions options;
    options.rate = m_values->rate;
    // The path counts only if --wav was given, since an empty string is also a bound value.
    if (m_values->wavOption->count() > 0)
        options.wavPath = m_values->wavPath;
    return options;
}

} // namespace lexovo::cli
