#include "PitchLock.h"

#include <cmath>
#include <vector>

namespace lexovo::morse {

namespace {

// Frames in a row a new tone must show before it is locked onto; then it is checked on every
// few frames (it changes slowly).
constexpr int kFramesToLock = 2;
constexpr int kHopsBetweenChecks = 4;
// A tone followed this far from the pitch held is the same tone drifting; the pitch moves this
// share of the way to it at each check.
constexpr double kDriftHz = 25;
constexpr double kDriftShare = 0.3;
constexpr double kSmallestMoveHz = 0.2;
// A tone not seen for this long has gone.
constexpr double kLossSeconds = 4;

} // namespace

PitchLock::PitchLock(double sampleRate) : m_rate(sampleRate), m_finder(sampleRate) {}

void PitchLock::process(std::span<const float> hop, std::vector<PitchEvent>& events)
{
    // A tone held needs the spectrum only now and then (see track()).
    m_finder.analyse(hop, !m_locked || ++m_hopsHeld % 2 == 0);
    m_analysed += std::int64_t(hop.size());
    track(events);
}

void PitchLock::finish(std::span<const float> rest, std::vector<PitchEvent>& events)
{
    if (!rest.empty()) {
        std::vector<float> padded(rest.begin(), rest.end());
        padded.resize(std::size_t(hop()), 0.0f);
        m_finder.analyse(padded);
        m_analysed += std::int64_t(rest.size());
        track(events);
    }
    if (!m_locked)
        if (const TonePeak peak = m_finder.strongestAtEnd())
            lock(peak.hz, events);
}

void PitchLock::lock(double hz, std::vector<PitchEvent>& events)
{
    m_locked = true;
    m_pitchHz = hz;
    m_noiseVariance = m_finder.noiseAt(hz);
    m_lastSeen = nowSeconds();
    m_hopsSinceCheck = 0;
    events.push_back({PitchEvent::Kind::locked, hz});
}

void PitchLock::track(std::vector<PitchEvent>& events)
{
    if (!m_locked) {
        const TonePeak peak = m_finder.strongest();
        m_framesSeen = peak ? m_framesSeen + 1 : 0;
        if (m_framesSeen >= kFramesToLock)
            lock(peak.hz, events);
        return;
    }
    if (++m_hopsSinceCheck < kHopsBetweenChecks)
        return;
    m_hopsSinceCheck = 0;
    const TonePeak peak = m_finder.near(m_pitchHz, kDriftHz);
    if (m_finder.prominenceAt(m_pitchHz) >= 1)
        m_lastSeen = nowSeconds();
    m_noiseVariance = m_finder.noiseAt(m_pitchHz);
    // Drift: the pitch follows the peak near it (finer, a later stage follows its phase).
    if (peak) {
        const double moved = kDriftShare * (peak.hz - m_pitchHz);
        if (std::abs(moved) > kSmallestMoveHz)
            m_pitchHz += moved;
    }
    if (nowSeconds() - m_lastSeen > kLossSeconds) {
        m_locked = false;
        m_framesSeen = 0;
        events.push_back({PitchEvent::Kind::lost, m_pitchHz});
    }
}

} // namespace lexovo::morse
