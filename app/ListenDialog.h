#pragma once

#include "MorseHearing.h"
#include "SoundInput.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <span>

class QProgressBar;
class QPushButton;

namespace lexovo {

class ReadableLabel;

// "Listen to the microphone": a small dialog over the window that shows, while the microphone is
// heard, the text as it is recognised, the tone's pitch and the speed found, and how loud the
// sound comes in. Stop ends the listening and hands on the Morse heard; Cancel (or Escape, or
// closing the dialog) ends it and hands on nothing.
class ListenDialog : public QDialog {
    Q_OBJECT
public:
    ListenDialog(SoundInput& microphone, MorseHearing& hearing, QWidget* window);
    ~ListenDialog() override;

    // Listens until Stop or Cancel: the Morse line heard, in the Morse field's form, or nothing
    // when cancelled. Throws lexovo::Failure when the microphone cannot be started (then the
    // dialog never shows) or fails while it is heard.
    std::optional<QString> listen();

private:
    void hear(std::span<const float> samples);
    void showFound(const HeardSound& heard);

    SoundInput& m_microphone;
    MorseHearing& m_hearing;
    std::unique_ptr<LiveListener> m_listener;
    QString m_morse;
    std::optional<QString> m_failure;
    float m_shownLevel = 0;
    ReadableLabel* m_text;
    ReadableLabel* m_found;
    QProgressBar* m_level;
    QPushButton* m_stop;
    QPushButton* m_cancel;
};

} // namespace lexovo
