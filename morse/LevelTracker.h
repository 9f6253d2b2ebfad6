#pragma once

#include "Stage.h"
#include "ToneChannel.h"

#include <utility>
#include <vector>

namespace lexovo::morse {

// Cuts a stretch of a tone's amplitudes (one every few milliseconds) into the key's marks and
// spaces: finds the level of the marks and the level of the spaces (the two means that split
// the amplitudes best), takes the key as down above 60 % of the way from the space level to the
// mark level and up again below 40 %, and lets runs shorter than `shortestSeconds` between two
// of the other kind join them. Before the first mark nothing counts, and the run still going on
// at the end is not handed on unless the sound has ended there.
class LevelTracker final : public Stage<float, KeyRun> {
public:
    // The first amplitude is at `firstSeconds`, each `stepSeconds` after the one before.
    void setClock(double firstSeconds, double stepSeconds)
    {
        m_first = firstSeconds;
        m_step = stepSeconds;
    }
    void setShortest(double seconds) { m_shortest = seconds; }
    // The amplitudes reach the end of the sound: the last run is over too.
    void setEnding(bool ending) { m_ending = ending; }

    void process(std::span<const float> amplitudes, std::vector<KeyRun>& runs) override;

    double markLevel() const { return m_mark; }
    double spaceLevel() const { return m_space; }
    // The tone's own amplitude: a mark level less the noise's share in it (the noise's mean
    // power over one amplitude's window).
    static double toneAmplitude(double markLevel, double noisePower);

    // The two levels alone.
    static std::pair<double, double> twoLevels(std::span<const float> amplitudes);

private:
    double m_first = 0;
    double m_step = 0.001;
    double m_shortest = 0;
    bool m_ending = false;
    double m_mark = 0;
    double m_space = 0;
};

} // namespace lexovo::morse
