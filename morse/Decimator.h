#pragma once

#include <span>
#include <vector>

namespace lexovo::morse {

// Brings a recording down to the rate the listener analyses: the highest whole fraction of the
// input rate that is still at least kLowestAnalysisRate, low-passed first (a Kaiser-windowed FIR)
// so that nothing above the band Morse tones use folds back into it. Rates at or below that rate
// pass unchanged.
class Decimator {
public:
    static constexpr int kLowestAnalysisRate = 8000;
    // The band that is kept free of folded-back sound, in Hz.
    static constexpr double kKeptBandHz = 3000;

    explicit Decimator(int inputRate);

    int factor() const { return m_factor; }
    double outputRate() const { return m_outputRate; }

    // Appends to out the output samples the input completes.
    void process(std::span<const float> in, std::vector<float>& out);
    // Input samples the filter holds back: this much silence after the last sample brings out
    // every output it has a part in.
    int heldBack() const { return m_taps.empty() ? 0 : int(m_taps.size()) - 1; }

private:
    void compact();

    int m_factor = 1;
    double m_outputRate = 0;
    std::vector<float> m_taps;
    std::vector<float> m_buffer; // input not yet fully used: the filter's history and what follows
    std::size_t m_next = 0;      // where in m_buffer the next output's window starts
    std::vector<float> m_phase;  // scratch: one phase of the input
    std::vector<float> m_sums;   // scratch: the outputs being summed
};

} // namespace lexovo::morse
