#include "SoundOptions.h"

#include <cstdlib>

namespace lexovo::cli {

namespace {

constexpr int kLowestWpm = 5;
constexpr int kHighestWpm = 60;
constexpr double kQuietestDb = -60;

// The level counts down from full scale: 0 is full scale, -6 half of it. A positive figure
// would be above full scale, and is most likely the level meant without its sign.
std::string belowFullScale(std::string& value)
{
    char* end = nullptr;
    const double db = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != '\0')
        return {}; // not a number: the conversion says so
    if (db > 0)
        return "the level is in dB below full scale, so it takes a minus sign: --volume -" + value;
    if (db < kQuietestDb)
        return "Value " + value + " not in range -60 to 0";
    return {};
}

} // namespace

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
    v.wpmOption = play.add_option("--wpm", v.keyer.wpm,
                                  "Play at N words per minute with standard timing and one pitch, "
                                  "in place of the window's tones (5 to 60)")
                      ->type_name("N")
                      ->check(CLI::Range(kLowestWpm, kHighestWpm));
    v.farnsworthOption =
        play.add_option("--farnsworth", v.keyer.farnsworthWpm,
                        "Farnsworth spacing: letters at --wpm, the gaps stretched so that the "
                        "whole runs at M words per minute (M below --wpm)")
            ->type_name("M")
            ->check(CLI::Range(kLowestWpm, kHighestWpm))
            ->needs(v.wpmOption);
    play.add_option("--tone", v.keyer.toneHz, "With --wpm: the pitch in Hz (200 to 2000)")
        ->type_name("HZ")
        ->check(CLI::Range(200, 2000))
        ->default_val(defaults.toneHz)
        ->capture_default_str()
        ->needs(v.wpmOption);
    play.add_option("--rise", v.keyer.riseMs,
                    "With --wpm: how long each tone takes to rise and to fall, in ms (1 to 20)")
        ->type_name("MS")
        ->check(CLI::Range(1.0, 20.0))
        ->default_val(defaults.riseMs)
        ->capture_default_str()
        ->needs(v.wpmOption);
    play.add_option("--volume", v.keyer.volumeDb,
                    "With --wpm: the tone's level in dB below full scale, written with its "
                    "minus sign (0 to -60)")
        ->type_name("DB")
        ->check(CLI::Validator(belowFullScale, "", "below full scale"))
        ->default_val(defaults.volumeDb)
        ->capture_default_str()
        ->needs(v.wpmOption);
    v.rateOption = play.add_option("--rate", v.wavRate,
                                   "With --wav: samples per second of the file (8000 to 192000; "
                                   "44100 for the window's tones, 48000 with --wpm)")
                       ->type_name("HZ")
                       ->check(CLI::Range(8000, 192000))
                       ->needs(&wav);
}

PracticeOptions PracticeOptionSet::given() const
{
    const Values& v = *m_values;
    PracticeOptions options;
    if (v.rateOption->count() > 0)
        options.wavRate = v.wavRate;
    if (v.wpmOption->count() > 0) {
        if (v.farnsworthOption->count() > 0 && v.keyer.farnsworthWpm >= v.keyer.wpm)
            throw CLI::ValidationError("--farnsworth", "the whole must run slower than --wpm " +
                                                           std::to_string(v.keyer.wpm));
        options.keyer = v.keyer;
    }
    return options;
}

struct SayOptionSet::Values {
    CLI::Option* wavOption = nullptr;
    int rate = kSpeakingRate;
    std::string wavPath;
};

SayOptionSet::SayOptionSet(CLI::App& say) : m_values(std::make_shared<Values>())
{
    Values& v = *m_values;
    say.add_option("--rate", v.rate,
                   "The voice's speed, -10 (slowest) to 10 (fastest), 0 its normal speed; the "
                   "window speaks at -5")
        ->type_name("N")
        ->check(CLI::Range(-10, 10))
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
    if (m_values->wavOption->count() > 0)
        options.wavPath = m_values->wavPath;
    return options;
}

} // namespace lexovo::cli
