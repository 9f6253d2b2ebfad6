#pragma once

#include "SoundCommands.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

// The options of play and say beyond the window's own: Morse at a speed with one pitch (the
// keyer), the WAVE file's sample rate, the voice's speed and speech written to a file.
namespace lexovo::cli {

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
