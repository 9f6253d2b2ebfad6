#pragma once

#include "SpeechVoice.h"

#include <QString>

#include <memory>
#include <thread>

namespace lexovo {

class SoundThread;

// The speech voice on espeak-ng. Three threads share the work:
// - the voice's own (the window's) thread queues requests, which hold their text only, and is
//   never made to wait for speech;
// - the rendering thread makes all of espeak's calls and renders one request at a time, a piece
//   of about 60 ms at a time, each piece waiting until the sound output has room for it, so that
//   no more than half a second of speech is ever held, whatever the length of the text;
// - a sound thread (SoundThread) hands the pieces to the sound output and, when the played sound
//   reaches a word, sends its Word signal to the voice's thread, so the selection moves with what
//   the user hears.
// This class is the one place where those threads meet the voice's thread: nothing it emits
// comes from another thread.
class TSpVoice : public SpeechVoice {
    Q_OBJECT
public:
    // The voice class identifier that connection failures name.
    static constexpr char kClassId[] = "{96749377-3391-11D2-9EE3-00C04F797396}";

    explicit TSpVoice(QObject* parent = nullptr);
    // espeakDataPath: the directory holding "espeak-ng-data"; empty for the library's default.
    explicit TSpVoice(const QString& espeakDataPath, QObject* parent = nullptr);
    // Stops the speech at once, whatever is queued, and ends the voice's threads.
    ~TSpVoice() override;

    void setRate(int rate) override;
    int speak(const QString& text, unsigned flags) override;
    bool isSpeaking() const override;

    struct Line; // what the threads share

private:
    class Player;

    static void renderSpeech(const std::shared_ptr<Line>& line, const QString& espeakDataPath);
    void connectVoice();
    void watchSoundStart();

    QString m_espeakDataPath;
    std::shared_ptr<Line> m_line;
    std::thread m_renderer;
    std::unique_ptr<SoundThread> m_soundThread;
    Player* m_player = nullptr; // lives on m_soundThread, which owns it
    bool m_connected = false;
    int m_rate = 0;
    int m_nextStreamNumber = 1;
};

} // namespace lexovo
