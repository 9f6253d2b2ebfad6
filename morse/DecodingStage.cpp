#include "DecodingStage.h"

namespace lexovo::morse {

DecodingStage::DecodingStage(std::span<const std::string_view> letters,
                             std::span<const std::string_view> rareLetters, double lagSeconds,
                             bool background)
{
    if (background)
        m_threaded.emplace(lagSeconds, letters, rareLetters);
    else
        m_direct.emplace(lagSeconds, letters, rareLetters);
}

void DecodingStage::setModel(double dotSeconds, double unitSeconds, double toneAmplitude,
                             double noisePower)
{
    // Handed on only when it changes: to a decoder on another thread each hand-over costs.
    const std::array<double, 4> model{dotSeconds, unitSeconds, toneAmplitude, noisePower};
    if (model == m_model)
        return;
    m_model = model;
    m_direct ? m_direct->setModel(dotSeconds, unitSeconds, toneAmplitude, noisePower)
             : m_threaded->setModel(dotSeconds, unitSeconds, toneAmplitude, noisePower);
}

void DecodingStage::process(std::span<const std::complex<float>> values, std::vector<char>& morse)
{
    m_direct ? m_direct->hear(values, m_valueSeconds) : m_threaded->hear(values, m_valueSeconds);
    const std::string decided = take();
    morse.insert(morse.end(), decided.begin(), decided.end());
}

void DecodingStage::flush()
{
    m_direct ? m_direct->flush() : m_threaded->flush();
}

void DecodingStage::settle()
{
    if (m_threaded)
        m_threaded->settle();
}

std::string DecodingStage::take()
{
    if (m_threaded)
        return m_threaded->take();
    std::string taken;
    taken.swap(m_direct->output());
    return taken;
}

void DecodingStage::discard()
{
    m_direct ? m_direct->output().clear() : m_threaded->discard();
}

bool DecodingStage::wordEnded() const
{
    return m_direct ? m_direct->wordEnded() : m_threaded->wordEnded();
}

} // namespace lexovo::morse
