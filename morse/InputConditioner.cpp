#include "InputConditioner.h"

#include <cmath>
#include <numbers>

namespace lexovo::morse {

namespace {

// The high-pass's corner: an offset is gone within a few hundredths of a second, while a tone at
// the lowest pitch looked at (300 Hz) loses nothing measurable.
constexpr double kCornerHz = 5;

} // namespace

InputConditioner::InputConditioner(double sampleRate)
    : m_pole(std::exp(-2 * std::numbers::pi * kCornerHz / sampleRate))
{
}

void InputConditioner::process(std::span<const float> in, std::vector<float>& out)
{
    const std::size_t at = out.size();
    out.resize(at + in.size());
    float* to = out.data() + at;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double x = std::isfinite(in[i]) ? double(in[i]) : 0.0;
        // The first sample sets the offset, so a recording that starts far off zero does not
        // start with a step.
        if (!m_started) {
            m_lastIn = x;
            m_started = true;
        }
        m_lastOut = m_pole * (m_lastOut + x - m_lastIn);
        m_lastIn = x;
        to[i] = float(m_lastOut);
    }
}

} // namespace lexovo::morse
