#pragma once

#include "Components.h"
#include "TcyBitBtn.h"
#include "TextField.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

// The field in which the spoken word is selected: "TEXT" (edt1), "NATO" (edt2) or "WESTERN"
// (edt3). Empty at start and never set back to empty. Its name is the program's own, kept on
// purpose.
extern QString SpeechSource;

// The program's one window: four labelled fields on the left, four rows of command buttons on the
// right. Every command is one of its handlers and runs to completion on the window's thread.
// The class, its widgets (edt1, btn4, pnl6...), handlers (btn4Click, edt2KeyPress, spvc1Word) and
// routines (SplitWordsFromNATO, enableMORSEButtons) keep the program's own names on purpose: the
// tests and the documents meet the code through them. Do not rename them.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(lexovo::Components components, QWidget* parent = nullptr);
    ~TForm1() override;

    // The About box's text, its three lines separated by LF CR.
    static QString aboutText();

    // The four rows, top to bottom: each a field with its label on the left and the field's
    // command buttons on the right.
    enum class Row { text, nato, western, morse };
    struct RowWidgets {
        QFrame* fieldPanel;
        QLabel* label;
        lexovo::TextField* field;
        QFrame* buttonPanel;
        TcyBitBtn* translate;
        TcyBitBtn* sayOrPlay;
        TcyBitBtn* send;
        TcyBitBtn* copy;
    };
    RowWidgets row(Row which) const;

private Q_SLOTS:
    // The buttons' handlers, by the buttons' names: translate (btn1, btn4, btn5, btn6), say and
    // play (btn7, btn2, btn3, btn8), send (btn13, btn11, btn10, btn9), copy (btn12, btn14,
    // btn15, btn16), About, Clear all fields and Exit (btn17, btn19, btn18). Slots, so that they
    // can be reached by name.
    void btn1Click(QObject* Sender = nullptr);
    void btn4Click(QObject* Sender = nullptr);
    void btn5Click(QObject* Sender = nullptr);
    void btn6Click(QObject* Sender = nullptr);
    void btn7Click(QObject* Sender = nullptr);
    void btn2Click(QObject* Sender = nullptr);
    void btn3Click(QObject* Sender = nullptr);
    void btn8Click(QObject* Sender = nullptr);
    void btn13Click(QObject* Sender = nullptr);
    void btn11Click(QObject* Sender = nullptr);
    void btn10Click(QObject* Sender = nullptr);
    void btn9Click(QObject* Sender = nullptr);
    void btn12Click(QObject* Sender = nullptr);
    void btn14Click(QObject* Sender = nullptr);
    void btn15Click(QObject* Sender = nullptr);
    void btn16Click(QObject* Sender = nullptr);
    void btn17Click(QObject* Sender = nullptr);
    void btn19Click(QObject* Sender = nullptr);
    void btn18Click(QObject* Sender = nullptr);

private:
    // Components, in the order the window declares them.
    std::unique_ptr<lexovo::SpeechVoice> spvc1;
    QFrame* pnl6;
    QFrame* pnl1;
    QLabel* lbl3;
    lexovo::TextField* edt1;
    QFrame* pnl2;
    QLabel* lbl1;
    lexovo::TextField* edt2;
    QFrame* pnl3;
    QLabel* lbl2;
    lexovo::TextField* edt3;
    QFrame* pnl5;
    QLabel* lbl4;
    lexovo::TextField* edt4;
    QFrame* pnl7;
    QFrame* pnl8;
    QFrame* pnl9;
    QFrame* pnl10;
    QFrame* pnl11;
    TcyBitBtn* btn1;
    TcyBitBtn* btn4;
    TcyBitBtn* btn5;
    TcyBitBtn* btn6;
    TcyBitBtn* btn2;
    TcyBitBtn* btn3;
    TcyBitBtn* btn7;
    TcyBitBtn* btn8;
    TcyBitBtn* btn9;
    TcyBitBtn* btn10;
    TcyBitBtn* btn11;
    TcyBitBtn* btn12;
    TcyBitBtn* btn13;
    TcyBitBtn* btn14;
    TcyBitBtn* btn15;
    TcyBitBtn* btn16;
    std::unique_ptr<lexovo::ProgramLauncher> rzlnchr1;
    TcyBitBtn* btn17;
    TcyBitBtn* btn18;
    TcyBitBtn* btn19;

    // Translate commands (the buttons' handlers are the slots above).
    void SplitWordsFromNATO();
    void SplitWordsFromWESTERN();
    void SplitWordsFromMORSE();

    // The voice's word events.
    void spvc1Word(int StreamNumber, int CharacterPosition, int Length);

    // Morse heard in sound, from the Morse field's context menu or a file dropped on the window:
    // written into the Morse field and translated as "Translate MORSE" does.
    void decodeSoundFile();
    void decodeSoundFile(const QString& path);
    void listenToMicrophone();
    void writeHeardMorse(const QString& morse);
    void watchSoundFileDrops();

    // The fields' context menus: each field's own commands after its editing commands.
    std::vector<lexovo::TextField::ContextCommand> contextCommands(Row which);
    void addContextCommands();

    // Key filters: leave Key, or set it to 0 to drop the typed character.
    void edt1KeyPress(QObject* Sender, char16_t& Key);
    void edt2KeyPress(QObject* Sender, char16_t& Key);
    void edt3KeyPress(QObject* Sender, char16_t& Key);
    void edt4KeyPress(QObject* Sender, char16_t& Key);

    // Change handlers and the enable routines they run.
    void edt1Change(QObject* Sender = nullptr);
    void edt2Change(QObject* Sender = nullptr);
    void edt3Change(QObject* Sender = nullptr);
    void edt4Change(QObject* Sender = nullptr);
    void enableTextButtons();
    void enableNATOButtons();
    void enableWESTERNButtons();
    void enableMORSEButtons();

    // The four rows as two tables of entries, in frmMain.cpp: what each row shows and where
    // (kRowLayouts), and how it behaves (kRowBehaviours). The window is built and wired from them.
    enum class Slot {
        translate,
        sayOrPlay,
        send,
        copy
    }; // a row's first four buttons, left to right
    struct RowLayout;
    struct RowBehaviour;
    static const RowLayout kRowLayouts[4];
    static const RowBehaviour kRowBehaviours[4];
    static const RowLayout& layoutOf(Row which);
    static const RowBehaviour& behaviourOf(Row which);
    TcyBitBtn* button(Row which, Slot slot) const;

    void buildLayout();
    void connectHandlers();
    void connectClick(TcyBitBtn* button, void (TForm1::*handler)(QObject*));
    void filterKey(Row which, char16_t& key) const;
    void enableRow(Row which);
    void writeRenderings(const QString& text);
    void translatePhonetic(lexovo::TextField* source, lexovo::TextField* otherPhonetic,
                           void (TForm1::*decode)());
    void decodePhoneticInto(lexovo::TextField* source);
    void speakField(const QString& source, lexovo::TextField* field);
    void copyField(lexovo::TextField* field);
    void sendField(lexovo::TextField* field);
    lexovo::TextField* fieldForSpeechSource() const;
    void keepFocus(QWidget* focused);

    std::unique_ptr<lexovo::SoundOutput> m_sound;
    std::unique_ptr<lexovo::Clipboard> m_clipboard;
    std::unique_ptr<lexovo::SoundInput> m_microphone;
    std::unique_ptr<lexovo::MorseHearing> m_hearing;
    QString m_soundFolder; // where the last sound file was chosen, for the next

    // Word events that arrive while the Morse line plays wait until it has ended.
    struct WordEvent {
        int streamNumber;
        int characterPosition;
        int length;
    };
    bool m_playingMorse = false;
    std::vector<WordEvent> m_deferredWords;
    // The field each spoken request was read from, by its stream number, until it has ended.
    std::map<int, lexovo::TextField*> m_spokenFields;
};

// The program's main window, while it exists.
extern TForm1* Form1;
