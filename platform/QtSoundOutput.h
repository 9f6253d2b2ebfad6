#pragma once

#include "SoundOutput.h"

#include <QByteArray>

#include <memory>

class QAudioSink;

namespace lexovo {

// Plays through the desktop's default sound output with Qt Multimedia: the whole source goes
// through one audio sink, which pulls its samples as the device needs them, so its timing is the
// source's own, sample for sample, and no more of it is held than the sink's buffer.
//
// While it plays, the window's thread runs a local event loop that leaves user input for later:
// the window repaints, and keys and clicks are handled once playback has ended. When there is no
// sound device, or the device refuses the sound, the source's time passes in silence; nothing is
// reported.
class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput();
    ~QtSoundOutput() override;
    void playAndWait(SampleSource& source) override;

private:
    // One sink serves every line while the device and the rate stay the same. A sink deleted
    // right after a line could still be called back from the sound server's thread, which
    // crashed the program when lines followed each other quickly.
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_sinkDevice;
};

} // namespace lexovo
