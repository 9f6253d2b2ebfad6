#include "Acquisition.h"

#include <algorithm>
#include <cmath>

namespace lexovo::morse {

Acquisition::Acquisition(double inputRate, double holdSeconds)
    : m_decimator(int(std::lround(inputRate))),
      m_ring(std::size_t(m_decimator.outputRate() * holdSeconds) + 1)
{
}

void Acquisition::process(std::span<const float> in, std::vector<float>& out)
{
    m_decimator.process(in, out);
}

void Acquisition::flush(std::vector<float>& out)
{
    m_decimator.process(std::vector<float>(std::size_t(m_decimator.heldBack()), 0.0f), out);
}

void Acquisition::hold(std::span<const float> samples)
{
    for (const float s : samples) {
        m_ring[(m_start + m_size) % m_ring.size()] = s;
        if (m_size < m_ring.size()) {
            ++m_size;
        } else {
            m_start = (m_start + 1) % m_ring.size();
        }
    }
}

void Acquisition::release(const std::function<void(std::span<const float>)>& use)
{
    const std::size_t first = std::min(m_size, m_ring.size() - m_start);
    use(std::span<const float>(m_ring.data() + m_start, first));
    if (m_size > first)
        use(std::span<const float>(m_ring.data(), m_size - first));
    m_start = 0;
    m_size = 0;
}

} // namespace lexovo::morse
