#pragma once

#include "SpeechRenderer.h"

#include <memory>

namespace lexovo {

class EspeakConnection;

// The voice's sound into samples: espeak-ng with the voice's settings, connected on the thread
// that creates it, which makes every call. It never looks for a sound server, nor lets espeak-ng
// look for one, in this process.
class EspeakRenderer : public SpeechRenderer {
public:
    // Throws lexovo::Failure worded as the voice's failure to connect.
    explicit EspeakRenderer(const QString& espeakDataPath = {});
    ~EspeakRenderer() override;

    int sampleRate() const override;
    void render(const QString& text, int rate, const SampleSink& sink) override;

private:
    std::unique_ptr<EspeakConnection> m_espeak;
};

} // namespace lexovo
