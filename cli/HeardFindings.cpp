#include "HeardFindings.h"

#include "WindowGrid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lexovo::cli {

void toStandardError(const std::string& text)
{
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void HeardFindings::update(const morse::Heard& heard)
{
    if (!m_shown || heard.pitchHz <= 0 || heard.wpm <= 0)
        return;
    const long pitch = std::lround(heard.pitchHz);
    const long wpm = std::lround(heard.wpm);
    const long overall = std::lround(heard.overallWpm);
    if (m_reported && heard.windowTones == m_windowTones && std::abs(pitch - m_pitch) < 15 &&
        wpm == m_wpm && overall == m_overall)
        return;
    m_reported = true;
    m_windowTones = heard.windowTones;
    m_pitch = pitch;
    m_wpm = wpm;
    m_overall = overall;
    std::string line = "lexovo: ";
    if (heard.windowTones) {
        line += "the window's tones, dot " + std::to_string(pitch) + " Hz and dash " +
                std::to_string(std::lround(heard.dashPitchHz)) + " Hz, in " +
                std::to_string(morse::kWindowSlotMs) + " ms slots";
    } else {
        line += "a tone at " + std::to_string(pitch) + " Hz, ";
        line += overall < wpm ? "letters at " + std::to_string(wpm) + " WPM, " +
                                    std::to_string(overall) + " WPM with the gaps (Farnsworth)"
                              : std::to_string(wpm) + " WPM";
    }
    toStandardError(line + "\n");
}

} // namespace lexovo::cli
