#include "InputConditioner.h"

#include <algorithm>
#include <cmath>

namespace lexovo::morse {

namespace {

// The offset is measured over pieces this long (several periods of the lowest pitch looked at,
// 300 Hz, so that a tone adds little to a piece's mean) and follows a change within about this
// long.
constexpr double kPieceSeconds = 0.02;
constexpr double kFollowSeconds = 0.1;
constexpr double kFollowShare = kPieceSeconds / kFollowSeconds;

} // namespace

InputConditioner::InputConditioner(double sampleRate)
    : m_pieceLength(std::max<std::size_t>(1, std::size_t(sampleRate * kPieceSeconds)))
{
}

void InputConditioner::process(std::span<const float> in, std::vector<float>& out)
{
    const std::size_t at = out.size();
    out.resize(at + in.size());
    float* to = out.data() + at;
    for (std::size_t i = 0; i < in.size();) {
        // Up to the end of the current piece: the offset holds still within it.
        const std::size_t n = std::min(in.size() - i, m_pieceLength - m_inPiece);
        const auto offset = float(m_offset);
        float sum = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const float x = std::isfinite(in[i + k]) ? in[i + k] : 0.0f;
            sum += x;
            to[i + k] = x - offset;
        }
        m_pieceSum += sum;
        m_inPiece += n;
        i += n;
        if (m_inPiece == m_pieceLength) {
            const double mean = m_pieceSum / double(m_pieceLength);
            // The first piece sets the offset at once: a recording that starts far off zero
            // is heard without a step.
            m_offset = m_started ? m_offset + kFollowShare * (mean - m_offset) : mean;
            m_started = true;
            m_pieceSum = 0;
            m_inPiece = 0;
        }
    }
}

} // namespace lexovo::morse
