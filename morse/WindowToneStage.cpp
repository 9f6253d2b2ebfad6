#include "WindowToneStage.h"

#include "LevelTracker.h"

#include <algorithm>
#include <cmath>

namespace lexovo::morse {

namespace {

// The averaging window: far shorter than the window's dot (109.5 ms), longer than the 3.7 ms
// between its dashes.
constexpr double kAveragingSeconds = 0.03;
// How far above the noise's amplitude over that window a mark must stand.
constexpr double kMarkOverNoise = 4;
// Each pitch's levels are taken from this many last seconds, this often.
constexpr double kLevelSeconds = 6;
constexpr double kLevelsEvery = 2;

} // namespace

WindowToneStage::WindowToneStage(double sampleRate, double foundHz, double startSeconds)
    : m_main(sampleRate), m_partner(sampleRate), m_mainIsDot(isWindowDotPitch(foundHz)),
      m_mainKey(m_main.basebandSeconds(), kAveragingSeconds),
      m_partnerKey(m_partner.basebandSeconds(), kAveragingSeconds)
{
    m_main.tune(foundHz);
    m_partner.tune(m_mainIsDot ? kWindowDashHz : kWindowDotHz);
    m_main.startAt(startSeconds);
    m_partner.startAt(startSeconds);
    m_reader.setSoundStart(startSeconds);
}

void WindowToneStage::setNoise(double sampleVariance)
{
    m_main.setNoise(sampleVariance);
    m_partner.setNoise(sampleVariance);
}

void WindowToneStage::takeLevels()
{
    // Each pitch's levels from its last seconds. The two sounds are equally loud, so a pitch
    // that has not sounded yet (a line of dots alone, so far) takes the other's mark level.
    std::vector<float> amplitudes;
    m_main.amplitudes(kAveragingSeconds, kLevelSeconds, 1, amplitudes);
    const auto main = LevelTracker::twoLevels(amplitudes);
    m_partner.amplitudes(kAveragingSeconds, kLevelSeconds, 1, amplitudes);
    const auto partner = LevelTracker::twoLevels(amplitudes);
    const double loudest = std::max(main.first, partner.first);
    // The sound kept from before the tone was found comes first, and after a long quiet it may
    // hold nothing of the tone yet: levels taken from quiet or noise alone would read marks into
    // it. They wait until a mark stands well out of the noise.
    const double noise =
        std::sqrt(m_main.basebandNoisePower() * m_main.basebandSeconds() / kAveragingSeconds);
    if (loudest > kMarkOverNoise * noise && loudest > 0) {
        m_mainKey.setLevels(loudest, std::min(main.second, 0.25 * loudest));
        m_partnerKey.setLevels(loudest, std::min(partner.second, 0.25 * loudest));
        m_nextLevels = m_main.now() + kLevelsEvery;
    }
}

void WindowToneStage::process(std::span<const float> samples, std::vector<char>& morse)
{
    const double start = m_main.now();
    m_mainValues.clear();
    m_partnerValues.clear();
    m_main.process(samples, m_mainValues);
    m_partner.process(samples, m_partnerValues);
    if (m_main.now() > m_silentAfter)
        std::fill(m_mainValues.begin(), m_mainValues.end(), std::complex<float>{});
    if (m_main.now() >= m_nextLevels)
        takeLevels();
    m_runs.clear();
    const auto marksOf = [&](KeyFollower& key, std::span<const std::complex<float>> values,
                             bool dot) {
        std::vector<KeyRun> found;
        key.follow(values, start, found);
        for (const KeyRun& run : found)
            if (run.down)
                m_runs.push_back({dot, run.start, run.length});
    };
    marksOf(m_mainKey, m_mainValues, m_mainIsDot);
    marksOf(m_partnerKey, m_partnerValues, !m_mainIsDot);
    // The sounds never overlap: in order of their starts they are in order of their ends. (A
    // run's `down` carries which pitch it was heard at: true for the dot's.)
    std::sort(m_runs.begin(), m_runs.end(),
              [](const KeyRun& a, const KeyRun& b) { return a.start < b.start; });
    for (const KeyRun& run : m_runs)
        m_reader.add({true, run.start, run.length}, run.down);
    m_reader.advance(m_main.now() - kAveragingSeconds,
                     m_mainKey.keyDown() || m_partnerKey.keyDown());
    // Once the window's, it stays so.
    if (m_verdict != WindowToneReader::Verdict::window)
        m_verdict = m_reader.verdict();
    handOn(morse);
}

void WindowToneStage::finish(std::vector<char>& morse)
{
    m_reader.finish();
    if (m_reader.verdict() != WindowToneReader::Verdict::other && !m_reader.output().empty())
        m_verdict = WindowToneReader::Verdict::window;
    handOn(morse);
}

void WindowToneStage::handOn(std::vector<char>& morse)
{
    if (m_verdict != WindowToneReader::Verdict::window)
        return;
    std::string& line = m_reader.output();
    morse.insert(morse.end(), line.begin(), line.end());
    line.clear();
}

} // namespace lexovo::morse
