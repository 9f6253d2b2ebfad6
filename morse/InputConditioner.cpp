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
    if (in.empty())
        return;
    // First each sample's step from the one before, a sample that is not a number taken as
    // silence (a pass the compiler's vector units take several samples at a time); then the
    // one-pole recursion over the steps, the only part that must go a sample at a time.
    const auto finite = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    if (!m_started) {
        // The first sample sets the offset, so a recording that starts far off zero does not
        // start with a step.
        m_lastIn = finite(in[0]);
        m_started = true;
    }
    float before = float(m_lastIn);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float x = finite(in[i]);
        to[i] = x - before;
        before = x;
    }
    m_lastIn = before;
    const auto pole = float(m_pole);
    auto y = float(m_lastOut);
    for (std::size_t i = 0; i < in.size(); ++i) {
        y = pole * (y + to[i]);
        to[i] = y;
    }
    m_lastOut = y;
}

} // namespace lexovo::morse
