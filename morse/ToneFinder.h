#pragma once

#include <memory>
#include <span>
#include <vector>

namespace lexovo::morse {

// A tone the spectrum shows: where, and how far it stands above the noise around it (the ratio
// of its averaged power to the median of its neighbourhood's).
struct TonePeak {
    double hz = 0;
    double prominence = 0;
    explicit operator bool() const { return hz > 0; }
};

// Finds the Morse tones in a recording from its spectrum: short-time power spectra (Hann window,
// half overlapping frames of about 0.1 s) averaged over two spans, a short one that finds a clear
// tone within a few tenths of a second and a long one that finds a weak tone under noise. A tone
// counts only where it stands well above the noise beside it in either average, far above what
// noise alone ever reaches in that average, so noise alone finds none. Pitches from 300 Hz to
// just under 3000 Hz are looked at.
class ToneFinder {
public:
    static constexpr double kLowestPitchHz = 300;
    static constexpr double kHighestPitchHz = 2950;

    explicit ToneFinder(double sampleRate);
    ~ToneFinder();
    ToneFinder(const ToneFinder&) = delete;
    ToneFinder& operator=(const ToneFinder&) = delete;

    // Samples between two analyses.
    int hop() const { return m_size / 2; }
    // Analyses the next hop() samples; with `look` false, only takes them in (the next analysis
    // covers them), which a caller following a known tone may do every other hop.
    void analyse(std::span<const float> hop, bool look = true);

    // The strongest tone now, or none. Its pitch is interpolated between the analysis' bins.
    TonePeak strongest() const;
    // The same at the end of a recording too short for the averages to be sure of noise: then a
    // tone counts only where it stands far above anything noise reaches in a frame or two.
    TonePeak strongestAtEnd() const;
    // The strongest tone at least `apartHz` from `other`, or none.
    TonePeak strongestApartFrom(double other, double apartHz) const;
    // The tone nearest a pitch, within `withinHz` of it, in the long average; or none.
    TonePeak near(double hz, double withinHz) const;
    // How far the averaged power at this pitch stands above its neighbourhood now, against what
    // counts as a tone (1: just enough).
    double prominenceAt(double hz) const;
    // The noise around this pitch (the median of its neighbourhood in the long average), as the
    // variance of a sample of white noise that has as much power there.
    double noiseAt(double hz) const;

private:
    struct Fft;
    TonePeak peakIn(const std::vector<float>& power, int from, int to, double threshold) const;
    double prominenceOf(const std::vector<float>& power, int bin) const;
    double floorAround(const std::vector<float>& power, int bin) const;
    TonePeak bestOfBoth(double excludeHz, double apartHz) const;

    double m_rate;
    int m_size;
    std::unique_ptr<Fft> m_fft;
    std::vector<float> m_window;
    double m_windowPower = 0;   // the sum of the window's squares
    std::vector<float> m_frame; // the last m_size samples
    std::vector<float> m_fast;  // power averaged over a short span
    std::vector<float> m_slow;  // and over a long one
    double m_fastWeight;
    double m_slowWeight;
    int m_frames = 0;
    int m_hopsUnseen = 0;
    int m_lowBin;
    int m_highBin;
};

} // namespace lexovo::morse
