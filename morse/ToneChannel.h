#pragma once

#include "Stage.h"

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace lexovo::morse {

// A stretch of the key held down (a mark: the tone sounds) or up (a space), as heard.
struct KeyRun {
    bool down = false;
    double start = 0;  // seconds from the start of the recording
    double length = 0; // seconds
    double end() const { return start + length; }
};

// Listens to one pitch: mixes the recording down to that pitch and sums each millisecond or so
// of it into one complex baseband value, whose magnitude is the tone's amplitude (plus noise).
// The last several seconds of values are kept, so that they can be averaged over a window of
// any length afterwards (the window that best separates a keyed tone from white noise is about
// as long as a dot). In the listener's chain it is the filter that follows the pitch lock.
class ToneChannel final : public Stage<float, std::complex<float>> {
public:
    explicit ToneChannel(double sampleRate);

    // Moves to a pitch; the oscillator's phase carries on, so a small move disturbs nothing.
    void tune(double hz);
    double pitch() const { return m_pitch; }

    // The noise's power around the pitch, as the variance of a sample of white noise that has
    // as much (the spectrum tells it, see ToneFinder::noiseAt).
    void setNoise(double sampleVariance);
    // The mean squared magnitude of a baseband value under noise alone.
    double basebandNoisePower() const { return m_basebandNoise; }

    // Feeds samples that follow the ones before; appends the baseband values they complete.
    void process(std::span<const float> samples,
                 std::vector<std::complex<float>>& baseband) override;
    // Seconds each baseband value stands for.
    double basebandSeconds() const { return m_dumpSeconds; }
    // The time just after the latest baseband value, in seconds from the recording's start.
    double now() const;
    // Starts counting at this time (seconds): the first sample fed is from then.
    void startAt(double seconds);

    // The amplitude over the last `seconds` (as far as kept), averaged over a window of
    // `window` seconds (a whole number of steps) and taken every `step` values: each amplitude is
    // placed at the middle of its window. Returns the time of the first.
    double amplitudes(double window, double seconds, int step, std::vector<float>& out) const;
    // Seconds of baseband values kept.
    static constexpr double kKeptSeconds = 8;

    // How far the tone's pitch is off the one listened to, from how its phase turns in the
    // values of the last `seconds` (mostly in the marks, which carry the power). Zero when
    // nothing sounds.
    double pitchError(double seconds) const;

private:
    void retable();

    double m_rate;
    int m_dumpLength; // samples summed into each baseband value
    double m_dumpSeconds;
    double m_pitch = 0;
    std::vector<float> m_cos; // the oscillator over one value's samples, for the current pitch
    std::vector<float> m_sin;
    std::complex<double> m_phase{1, 0};
    std::complex<double> m_phaseStep{1, 0};
    std::vector<float> m_partial; // samples of a value not yet complete
    double m_origin = 0;
    std::int64_t m_values = 0; // made since m_origin
    double m_basebandNoise = 0;
    std::vector<std::complex<float>> m_kept;         // the latest values, a ring
    mutable std::vector<std::complex<float>> m_sums; // scratch for amplitudes()
};

} // namespace lexovo::morse
