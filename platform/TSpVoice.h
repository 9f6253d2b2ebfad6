#pragma once

#include "SpeechVoice.h"

#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace lexovo {

class SpeechWorker;

// The speech voice on espeak-ng. espeak renders each request at once on the voice's own thread;
// the samples are played through the program's sound output on that thread, and each word's
// Word signal is sent to the voice's own (the window's) thread when the played sound reaches
// the word, so the selection moves with what the user hears.
class TSpVoice : public SpeechVoice {
    Q_OBJECT
public:
    // The voice class identifier that connection failures name.
    static constexpr char ClassId[] = "{96749377-3391-11D2-9EE3-00C04F797396}";

    explicit TSpVoice(QObject* parent = nullptr);
    // espeakDataPath: the directory holding "espeak-ng-data"; empty for the library's default.
    explicit TSpVoice(const QString& espeakDataPath, QObject* parent = nullptr);
    ~TSpVoice() override;

    void setRate(int rate) override;
    int speak(const QString& text, unsigned flags) override;
    bool isSpeaking() const override { return m_inFlight > 0 || m_sounding; }

private:
    void connectVoice();

    QString m_espeakDataPath;
    std::unique_ptr<QThread> m_thread;
    SpeechWorker* m_worker = nullptr; // lives on m_thread
    bool m_connected = false;
    int m_rate = 0;
    int m_nextStreamNumber = 1;
    // Requests handed to the voice's thread and not yet queued there, and whether that thread
    // still has speech to play out.
    std::atomic<int> m_inFlight = 0;
    std::atomic<bool> m_sounding = false;
    friend class SpeechWorker;
};

} // namespace lexovo
