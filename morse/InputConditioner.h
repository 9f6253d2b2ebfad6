#pragma once

#include "Stage.h"

namespace lexovo::morse {

// The first stage: what a recording may hold that no later stage should see. A sample that is
// not a number or is infinite (a damaged float file) becomes silence, and a constant offset (a
// sound card's DC, an unsigned file read as signed) is taken away by a high-pass a few hertz
// wide, far below any pitch Morse is sent at.
class InputConditioner final : public Stage<float> {
public:
    explicit InputConditioner(double sampleRate);
    void process(std::span<const float> in, std::vector<float>& out) override;

private:
    double m_pole;
    double m_lastIn = 0;
    double m_lastOut = 0;
    bool m_started = false;
};

} // namespace lexovo::morse
