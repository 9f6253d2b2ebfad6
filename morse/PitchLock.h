#pragma once

#include "Stage.h"
#include "ToneFinder.h"

#include <cstdint>

namespace lexovo::morse {

// What the pitch lock tells the stages after it.
struct PitchEvent {
    enum class Kind {
        locked, // a tone has been found and is listened to from now on
        lost,   // the tone listened to has gone: what was heard of it can be decided
    };
    Kind kind;
    double pitchHz;
};

// Searches the spectrum for a Morse tone, locks onto the first that stands out clearly (noise
// alone never does) and holds it: it follows the tone's drift, and lets it go only when it has
// not been seen for several seconds. Another tone, however loud, is not listened to while one is
// held.
class PitchLock final : public Stage<float, PitchEvent> {
public:
    explicit PitchLock(double sampleRate);

    // Samples the spectrum moves on by: process() takes exactly this many at a time.
    int hop() const { return m_finder.hop(); }
    void process(std::span<const float> hop, std::vector<PitchEvent>& events) override;
    // The recording ends with these samples (fewer than a hop): they are analysed, and a tone
    // that showed only in the last of the recording is locked onto all the same.
    void finish(std::span<const float> rest, std::vector<PitchEvent>& events);

    bool locked() const { return m_locked; }
    // The pitch held, or the last one held; 0 before any.
    double pitchHz() const { return m_pitchHz; }
    // A finer reading of the held tone's pitch, from a stage that follows its phase.
    void follow(double hz) { m_pitchHz = hz; }
    // The noise around the held pitch, as the variance of a sample of white noise that has as
    // much there.
    double noiseVariance() const { return m_noiseVariance; }
    // When the held tone was last seen in the spectrum, and the time now, in seconds from the
    // start of the recording.
    double lastSeenSeconds() const { return m_lastSeen; }
    double nowSeconds() const { return double(m_analysed) / m_rate; }

    const ToneFinder& finder() const { return m_finder; }

private:
    void lock(double hz, std::vector<PitchEvent>& events);
    void track(std::vector<PitchEvent>& events);

    double m_rate;
    ToneFinder m_finder;
    std::int64_t m_analysed = 0;
    bool m_locked = false;
    double m_pitchHz = 0;
    double m_noiseVariance = 0;
    double m_lastSeen = -1e300;
    int m_framesSeen = 0;
    int m_hopsSinceCheck = 0;
    std::int64_t m_hopsHeld = 0;
};

} // namespace lexovo::morse
