#pragma once

#include "LevelTracker.h"
#include "Stage.h"
#include "TimingModel.h"
#include "ToneChannel.h"

#include <vector>

namespace lexovo::morse {

// The sender's timing as a stage: the dot, and the unit of the gaps between letters and words.
struct Timing {
    double dotSeconds = 0;
    double unitSeconds = 0;
};

// Learns the sender's timing from a tone's last seconds, every second or two: cuts them into
// marks and spaces (LevelTracker) through the averaging window whose runs best fit Morse's
// lengths, and fits the timing to those runs (TimingModel). A window much shorter than the dots
// makes marks and gaps of random lengths out of noise; one longer than the dots smears them.
class TimingStage final : public Stage<KeyRun, Timing> {
public:
    // Fits the timing to these runs; appends the timing then known, if any.
    void process(std::span<const KeyRun> runs, std::vector<Timing>& timings) override;
    // The same, when nothing more will come.
    void processEnding(std::span<const KeyRun> runs, std::vector<Timing>& timings);

    // Looks at the last seconds the filter keeps (when due: see due()). `ending`: the tone has
    // ended or the recording has, so the few marks heard are all there will be.
    void survey(const ToneChannel& filter, bool ending = false);
    // A new tone: its window and level are learnt afresh (the timing known so far stays, the
    // same sender's most likely).
    void restart()
    {
        m_window = 0;
        m_tone = 0;
        m_nextSurvey = 0;
    }
    // Whether a survey is due at this time of the recording.
    bool due(double nowSeconds) const { return nowSeconds >= m_nextSurvey; }

    bool established() const { return m_model.established(); }
    // Takes the timing that fits best so far as known, if any has been fitted; true if it now is.
    bool settle() { return m_model.settle(); }
    Timing timing() const { return {m_model.dotSeconds(), m_model.spacingUnitSeconds()}; }
    // The tone's amplitude at the last survey (0 before one that found Morse), given the noise
    // power of one baseband value.
    double toneAmplitude() const { return m_tone; }
    // The seconds the survey looks back over.
    double spanSeconds() const;

private:
    struct Trial {
        double window = 0;
        double mark = 0;
        std::vector<KeyRun> runs;
    };
    void scheduleAfter(double nowSeconds);
    Trial bestWindowAmong(const ToneChannel& filter, const std::vector<double>& windows,
                          long fewestMarks) const;

    TimingModel m_model;
    double m_window = 0; // the averaging window the timing was last found with
    int m_surveys = 0;
    double m_nextSurvey = 0;
    double m_tone = 0;
};

} // namespace lexovo::morse
