#pragma once

#include "SoundCommands.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

// The options of play and say beyond the window's own: Morse at a speed with one pitch (the
// keyer), the WAVE file's sample rate, the voice's speed and speech written to a file.
namespace lexovo::cli {

enum class Number { whole, decimal };

// An option's value read as people write numbers: in decimal, so that leading zeros are only
// zeros ("020" is twenty, "044100" is 44100); "0x14", "20abc", "nan", "inf" and an empty value
// are refused as not numbers, with a message that says which. The value is handed on to the
// parser in a form it reads as the same number. For every numeric option of the program.
CLI::Validator decimalNumber(Number kind, double lowest, double highest);

// What play was given of them.
struct PracticeOptions {
    std::optional<int> wavRate;
    std::optional<KeyerSettings> keyer; // with --wpm only
};

// play's options, added to the command; their values once it is parsed.
class PracticeOptionSet {
public:
    PracticeOptionSet(CLI::App& play, CLI::Option& wav);
    // Throws CLI::ValidationError for values that do not fit together.
    PracticeOptions given() const;

private:
    struct Values;
    std::shared_ptr<Values> m_values; // bound to the parser's options
};

struct SayOptions {
    int rate = kSpeakingRate;
    std::optional<std::string> wavPath;
};

class SayOptionSet {
public:
    explicit SayOptionSet(CLI::App& say);
    SayOptions given() const;

private:
    struct Values;
    std::shared_ptr<Values> m_values;
};

inline PracticeOptionSet addPracticeOptions(CLI::App& play, CLI::Option& wav)
{
    return PracticeOptionSet(play, wav);
}

inline SayOptionSet addSayOptions(CLI::App& say)
{
    return SayOptionSet(say);
}

} // namespace lexovo::cli
