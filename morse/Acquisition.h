#pragma once

#include "Decimator.h"
#include "Stage.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace lexovo::morse {

// Brings the sound down to the rate the listener analyses (see Decimator) and keeps the latest
// seconds of it while no tone is being listened to, so that a tone found is heard from its
// start.
class Acquisition final : public Stage<float> {
public:
    Acquisition(double inputRate, double holdSeconds);

    double outputRate() const { return m_decimator.outputRate(); }
    // Appends the samples at the output rate that the input completes.
    void process(std::span<const float> in, std::vector<float>& out) override;
    // The sound has ended: appends what the decimation still holds of its last samples.
    void flush(std::vector<float>& out);

    // Keeps samples until a tone is found, dropping the oldest beyond what it holds.
    void hold(std::span<const float> samples);
    // Samples held now (the latest ones given to hold()).
    std::size_t heldSamples() const { return m_size; }
    // Hands over every sample held, oldest first, and holds nothing more.
    void release(const std::function<void(std::span<const float>)>& use);

private:
    Decimator m_decimator;
    std::vector<float> m_ring;
    std::size_t m_start = 0;
    std::size_t m_size = 0;
};

} // namespace lexovo::morse
