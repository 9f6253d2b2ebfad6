#pragma once

#include "Stage.h"

#include <cstddef>

namespace lexovo::morse {

// The first stage: what a recording may hold that no later stage should see. A sample that is
// not a number or is infinite (a damaged float file) becomes silence, and a constant offset (a
// sound card's DC, an unsigned file read as signed) is taken away: the mean of each few
// hundredths of a second, smoothed over a tenth, is subtracted, which leaves any pitch Morse is
// sent at untouched and costs far less than a filter at the full input rate.
class InputConditioner final : public Stage<float> {
public:
    explicit InputConditioner(double sampleRate);
    void process(std::span<const float> in, std::vector<float>& out) override;

private:
    std::size_t m_pieceLength;
    std::size_t m_inPiece = 0;
    double m_pieceSum = 0;
    double m_offset = 0;
    bool m_started = false;
};

} // namespace lexovo::morse
