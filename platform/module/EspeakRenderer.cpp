#include "EspeakRenderer.h"

#include "Failure.h"
#include "SpeechSynthesis.h"
#include "TSpVoice.h"
#include "WordTiming.h"

namespace lexovo {

EspeakRenderer::EspeakRenderer(const QString& espeakDataPath)
{
    renderWithoutSoundServer();
    try {
        m_espeak = std::make_unique<EspeakConnection>(espeakDataPath);
    } catch (const Failure& failure) {
        throw Failure(QString::asprintf("%s, ClassID: %s", failure.message().toUtf8().constData(),
                                        TSpVoice::kClassId));
    }
}

EspeakRenderer::~EspeakRenderer() = default;

int EspeakRenderer::sampleRate() const
{
    return kSpeechSampleRate;
}

void EspeakRenderer::render(const QString& text, int rate, const SampleSink& sink)
{
    m_espeak->synthesize(text, rate, [&sink](const SpeechPiece& piece) {
        if (!piece.samples.empty())
            sink(piece.samples);
        return true;
    });
}

} // namespace lexovo
