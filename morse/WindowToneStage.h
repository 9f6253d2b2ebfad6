#pragma once

#include "Stage.h"
#include "ToneChannel.h"
#include "WindowTones.h"

#include <complex>
#include <string>
#include <vector>

namespace lexovo::morse {

// Listens for the window's own sound once a tone at one of its two pitches has been found: the
// other pitch is listened to as well, each pitch's key is followed (KeyFollower), and the marks
// go to the window's reader (WindowToneReader), which tells whether they keep to the window's
// slots and reads them by its rules.
class WindowToneStage final : public Stage<float, char> {
public:
    // The sound analysed at this rate; a tone found at this pitch (the window's dot or dash
    // pitch), from this time of the recording on.
    WindowToneStage(double sampleRate, double foundHz, double startSeconds);

    // The noise around the pitch found, as ToneChannel::setNoise takes it.
    void setNoise(double sampleVariance);
    // What the found pitch carries after this time is noise, read as silence.
    void silenceAfter(double seconds) { m_silentAfter = seconds; }

    // Appends the Morse line read so far once the sound is known to be the window's.
    void process(std::span<const float> samples, std::vector<char>& morse) override;
    // The recording, or the tone, has ended: a few marks that kept to the window's slots are
    // taken as the window's.
    void finish(std::vector<char>& morse);

    WindowToneReader::Verdict verdict() const { return m_verdict; }
    bool wordEnded() const { return m_reader.wordEnded(); }

private:
    void takeLevels();
    void handOn(std::vector<char>& morse);

    ToneChannel m_main;
    ToneChannel m_partner;
    bool m_mainIsDot;
    KeyFollower m_mainKey;
    KeyFollower m_partnerKey;
    WindowToneReader m_reader;
    WindowToneReader::Verdict m_verdict = WindowToneReader::Verdict::undecided;
    double m_silentAfter = 1e300;
    double m_nextLevels = 0;
    std::vector<std::complex<float>> m_mainValues;
    std::vector<std::complex<float>> m_partnerValues;
    std::vector<KeyRun> m_runs;
};

} // namespace lexovo::morse
