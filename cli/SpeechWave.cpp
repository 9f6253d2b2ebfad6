/*
 * Writes say's speech to a WAVE file instead of speaking it. Lines from the command or standard
 * input are gathered by SpokenLines, turned into the text the field would hold, and rendered by
 * the platform's speech renderer straight into the file.
 */
#include "SpeechWave.h"

#include "PlatformModule.h"
#include "TextStreams.h"
#include "WaveFile.h"

#include <QString>

#include <memory>
#include <unistd.h>

namespace lexovo::cli {

namespace {

// Renders each whole line into the file, lower-cased as the field holds it.
class SpokenLines : public LineSink {
public:
    SpokenLines(SpeechRenderer& renderer, int rate, WaveFile& file)
        : m_renderer(renderer), m_rate(rate), m_file(file)
    {
    }
    void piece(std::u16string_view text) override
    {
        m_line.append(QStringView(text.data(), qsizetype(text.size())));
    }
    void endLine() override
    {
        const QString text = spokenText(m_line);
        m_line.clear();
        // A line with nothing to say adds no samples, not even silence.
        if (text.isEmpty())
            return;
        m_renderer.render(text, m_rate,
                          [this](std::span<const std::int16_t> samples) { m_file.write(samples); });
        // Flushed after each line so a reader of standard output gets each line's sound as it is
        // rendered.
        m_file.output().flush();
    }

private:
    SpeechRenderer& m_renderer;
    int m_rate;
    WaveFile& m_file;
    QString m_line;
};

} // namespace

QString spokenText(const QString& line)
{
    // Lower-cased as the field holds its text, and with NUL characters removed.
    QString text = line.toLower();
    text.remove(QChar(u'\0'));
    return text;
}

int writeSpeechWave(const SayRequest& request)
{
    // The voice first: when it cannot be had, no file is begun.
    std::unique_ptr<SpeechRenderer> renderer(
        platformEntry<module::CreateSpeechRenderer>(module::kCreateSpeechRendererName)());
    // No length is given because the speech's length is unknown until it is rendered.
    WaveFile file(*request.wavPath, renderer->sampleRate(), std::nullopt);
    SpokenLines lines(*renderer, request.rate, file);
    LineReader reader(LetterCase::asWritten, lines);
    if (request.text) {
        reader.feed(*request.text);
        reader.endLine();
    } else {
        reader.readAll(STDIN_FILENO);
    }
    file.finish();
    return 0;
}

} // namespace lexovo::cli
