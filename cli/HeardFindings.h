#pragma once

#include "MorseListener.h"

namespace lexovo::cli {

// With --verbose: the pitch and speed the listener found, on standard error, when first found
// and whenever they change.
class HeardFindings {
public:
    explicit HeardFindings(bool shown) : m_shown(shown) {}
    void update(const morse::Heard& heard);

private:
    bool m_shown;
    bool m_reported = false;
    bool m_windowTones = false;
    long m_pitch = 0;
    long m_wpm = 0;
    long m_overall = 0;
};

// Writes a report to standard error, after what standard output holds so far.
void toStandardError(const std::string& text);

} // namespace lexovo::cli
