#include "frmMain.h"

#include "Application.h"
#include "Failure.h"
#include "HandOff.h"
#include "LexovoVersion.h"
#include "ListenDialog.h"
#include "MorsePlayback.h"
#include "ProgramFacts.h"
#include "SoundFileDrops.h"
#include "SoundFileReading.h"
#include "Translation.h"
#include "Utf16View.h"
#include "WindowHold.h"
#include "WindowLook.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <string_view>

QString SpeechSource;
TForm1* Form1 = nullptr;

namespace {

using lexovo::TextField;
using lexovo::utf16View;

QString toQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString fromLatin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

const QString kText = fromLatin1(lexovo::kTextField.speechSource);
const QString kNato = fromLatin1(lexovo::kNatoField.speechSource);
const QString kWestern = fromLatin1(lexovo::kWesternField.speechSource);

// --- Geometry, in pixels ---
// The window: the fields' area on the left, the buttons' area on the right, each a panel with a
// panel per row inside it.
constexpr QSize kWindowSize(634, 165);
constexpr QRect kFieldArea(0, 0, 437, 165);
constexpr QRect kButtonArea(437, 0, 197, 165);
constexpr int kRowPanelLeft = 1;
constexpr int kFieldRowWidth = 435;
constexpr int kButtonRowWidth = 195;
// A label sits at this left edge of its row, at the top its entry gives, one line of text high.
constexpr int kLabelLeft = 4;
constexpr int kLabelHeight = 13;
// A field fills its row between margins of 3 on the left and right and 15 on top; the panel's
// bevel takes one more on each side.
constexpr QRect kFieldInRow(4, 16, kFieldRowWidth - 2 - 3 - 3, 21);
// Buttons stand left-aligned in their row, 38 apart, with margins of 3 on the left and bottom
// and 4 on top inside the bevel.
constexpr int kButtonLeft = 4;
constexpr int kButtonPitch = 38;
constexpr int kButtonTop = 5;
constexpr int kButtonWidth = 32;
constexpr int kButtonMarginsHigh = 2 + 4 + 3;

QFrame* makePanel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

// Labels take the window's font themselves: under the style sheet, a widget inside a panel would
// otherwise be drawn in the application's font, not the window's. (Fields get it as their class's
// font; see buildLayout. Message boxes have labels too and keep the application's font.)
QLabel* makeLabel(QWidget* panel, const QString& name, const QString& caption, int top)
{
    auto* label = new QLabel(caption, panel);
    label->setObjectName(name);
    label->setFont(panel->window()->font());
    label->setTextFormat(Qt::PlainText);
    label->move(kLabelLeft, top);
    label->adjustSize();
    label->resize(label->width(), kLabelHeight);
    return label;
}

TextField* makeField(QWidget* panel, const QString& name, lexovo::LetterCase letterCase)
{
    auto* field = new TextField(letterCase, panel);
    field->setObjectName(name);
    field->setGeometry(kFieldInRow);
    return field;
}

TcyBitBtn* makeButton(QWidget* panel, const QString& name, int position, const QString& hint,
                      const QString& picture)
{
    auto* button = new TcyBitBtn(panel);
    button->setObjectName(name);
    button->setHint(hint);
    button->setPicture(picture);
    button->setGeometry(kButtonLeft + kButtonPitch * position, kButtonTop, kButtonWidth,
                        panel->height() - kButtonMarginsHigh);
    button->setEnabled(false);
    return button;
}

} // namespace

TForm1::TForm1(lexovo::Components components, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      spvc1(std::move(components.spvc1)), rzlnchr1(std::move(components.rzlnchr1)),
      m_sound(std::move(components.sound)), m_clipboard(std::move(components.clipboard)),
      m_microphone(std::move(components.microphone)), m_hearing(std::move(components.hearing))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(lexovo::Application::title());
    setWindowIcon(lexovo::programIcon());
    setFont(lexovo::windowFont());
    setFixedSize(kWindowSize);

    buildLayout();
    connectHandlers();
    addContextCommands();
    watchSoundFileDrops();
    lexovo::WindowHold::watchInput();

    // Centred on the whole desktop, the area spanning every screen, never left of or above it.
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    if (desktop.isValid()) {
        move(std::max(desktop.left(), desktop.left() + (desktop.width() - width()) / 2),
             std::max(desktop.top(), desktop.top() + (desktop.height() - height()) / 2));
    }
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// --- The rows as tables ---

// A widget of the window: its member, and its object name, which is the member's name.
template <typename Widget> struct Named {
    Widget* TForm1::*member;
    const char* name;
};

// What a row shows and where.
struct TForm1::RowLayout {
    const lexovo::FieldFacts& facts; // the field's caption and letter case
    Named<QFrame> fieldPanel;
    Named<QLabel> label;
    Named<TextField> field;
    int labelTop;
    // The row's top and height in the fields' area and in the buttons' area.
    int fieldRowTop, fieldRowHeight;
    int buttonRowTop, buttonRowHeight;
    Named<QFrame> buttonPanel;
    Named<TcyBitBtn> buttons[4]; // by Slot
    // How the buttons' hints name the row ("Translate NATO"), and its second button's verb.
    const char* subject;
    const char* sayOrPlay;
    // The fifth button of the row (About, Clear all fields, Exit), if it has one.
    Named<TcyBitBtn> extra;
    const char* extraHint;
    const char* extraPicture;
};

// How a row behaves: its handlers, which keys its field takes, and the order in which its
// buttons are enabled and reached with Tab.
struct TForm1::RowBehaviour {
    void (TForm1::*keyPress)(QObject*, char16_t&);
    void (TForm1::*change)(QObject*);
    void (TForm1::*clicks[4])(QObject*); // by Slot
    void (TForm1::*extraClick)(QObject*);
    // The keys the field takes besides backspace: letters and digits if so, and these.
    bool lettersAndDigits;
    std::u16string_view keys;
    Slot enableOrder[4];
    Slot tabOrder[4];
};

const TForm1::RowLayout TForm1::kRowLayouts[4] = {
    {.facts = lexovo::kTextField,
     .fieldPanel = {&TForm1::pnl1, "pnl1"},
     .label = {&TForm1::lbl3, "lbl3"},
     .field = {&TForm1::edt1, "edt1"},
     .labelTop = 2,
     .fieldRowTop = 1,
     .fieldRowHeight = 41,
     .buttonRowTop = 1,
     .buttonRowHeight = 41,
     .buttonPanel = {&TForm1::pnl8, "pnl8"},
     .buttons = {{&TForm1::btn1, "btn1"},
                 {&TForm1::btn7, "btn7"},
                 {&TForm1::btn13, "btn13"},
                 {&TForm1::btn12, "btn12"}},
     .subject = "text",
     .sayOrPlay = "Say",
     .extra = {&TForm1::btn17, "btn17"},
     .extraHint = "About Lexovo Toy",
     .extraPicture = ":/icons/information.svg"},
    {.facts = lexovo::kNatoField,
     .fieldPanel = {&TForm1::pnl2, "pnl2"},
     .label = {&TForm1::lbl1, "lbl1"},
     .field = {&TForm1::edt2, "edt2"},
     .labelTop = 1,
     .fieldRowTop = 42,
     .fieldRowHeight = 40,
     .buttonRowTop = 42,
     .buttonRowHeight = 41,
     .buttonPanel = {&TForm1::pnl9, "pnl9"},
     .buttons = {{&TForm1::btn4, "btn4"},
                 {&TForm1::btn2, "btn2"},
                 {&TForm1::btn11, "btn11"},
                 {&TForm1::btn14, "btn14"}},
     .subject = "NATO",
     .sayOrPlay = "Say",
     .extra = {&TForm1::btn19, "btn19"},
     .extraHint = "Clear all fields",
     .extraPicture = ":/icons/blank-page.svg"},
    {.facts = lexovo::kWesternField,
     .fieldPanel = {&TForm1::pnl3, "pnl3"},
     .label = {&TForm1::lbl2, "lbl2"},
     .field = {&TForm1::edt3, "edt3"},
     .labelTop = 1,
     .fieldRowTop = 82,
     .fieldRowHeight = 41,
     .buttonRowTop = 83,
     .buttonRowHeight = 41,
     .buttonPanel = {&TForm1::pnl10, "pnl10"},
     .buttons = {{&TForm1::btn5, "btn5"},
                 {&TForm1::btn3, "btn3"},
                 {&TForm1::btn10, "btn10"},
                 {&TForm1::btn15, "btn15"}},
     .subject = "WESTERN",
     .sayOrPlay = "Say",
     .extra = {nullptr, nullptr},
     .extraHint = nullptr,
     .extraPicture = nullptr},
    {.facts = lexovo::kMorseField,
     .fieldPanel = {&TForm1::pnl5, "pnl5"},
     .label = {&TForm1::lbl4, "lbl4"},
     .field = {&TForm1::edt4, "edt4"},
     .labelTop = 2,
     .fieldRowTop = 123,
     .fieldRowHeight = 41,
     .buttonRowTop = 124,
     .buttonRowHeight = 40,
     .buttonPanel = {&TForm1::pnl11, "pnl11"},
     .buttons = {{&TForm1::btn6, "btn6"},
                 {&TForm1::btn8, "btn8"},
                 {&TForm1::btn9, "btn9"},
                 {&TForm1::btn16, "btn16"}},
     .subject = "MORSE",
     .sayOrPlay = "Play",
     .extra = {&TForm1::btn18, "btn18"},
     .extraHint = "Exit Lexovo Toy",
     .extraPicture = ":/icons/exit-door.svg"},
};

const TForm1::RowBehaviour TForm1::kRowBehaviours[4] = {
    {.keyPress = &TForm1::edt1KeyPress,
     .change = &TForm1::edt1Change,
     .clicks = {&TForm1::btn1Click, &TForm1::btn7Click, &TForm1::btn13Click, &TForm1::btn12Click},
     .extraClick = &TForm1::btn17Click,
     .lettersAndDigits = true,
     .keys = u" ",
     // In the text row "Copy" comes before "Send".
     .enableOrder = {Slot::translate, Slot::sayOrPlay, Slot::copy, Slot::send},
     .tabOrder = {Slot::translate, Slot::sayOrPlay, Slot::copy, Slot::send}},
    {.keyPress = &TForm1::edt2KeyPress,
     .change = &TForm1::edt2Change,
     .clicks = {&TForm1::btn4Click, &TForm1::btn2Click, &TForm1::btn11Click, &TForm1::btn14Click},
     .extraClick = &TForm1::btn19Click,
     .lettersAndDigits = true,
     .keys = u" |",
     .enableOrder = {Slot::translate, Slot::sayOrPlay, Slot::copy, Slot::send},
     .tabOrder = {Slot::translate, Slot::sayOrPlay, Slot::send, Slot::copy}},
    {.keyPress = &TForm1::edt3KeyPress,
     .change = &TForm1::edt3Change,
     .clicks = {&TForm1::btn5Click, &TForm1::btn3Click, &TForm1::btn10Click, &TForm1::btn15Click},
     .extraClick = nullptr,
     .lettersAndDigits = true,
     .keys = u" |",
     .enableOrder = {Slot::translate, Slot::sayOrPlay, Slot::send, Slot::copy},
     .tabOrder = {Slot::translate, Slot::sayOrPlay, Slot::send, Slot::copy}},
    {.keyPress = &TForm1::edt4KeyPress,
     .change = &TForm1::edt4Change,
     .clicks = {&TForm1::btn6Click, &TForm1::btn8Click, &TForm1::btn9Click, &TForm1::btn16Click},
     .extraClick = &TForm1::btn18Click,
     .lettersAndDigits = false,
     .keys = u" -.|",
     .enableOrder = {Slot::translate, Slot::sayOrPlay, Slot::send, Slot::copy},
     .tabOrder = {Slot::translate, Slot::sayOrPlay, Slot::send, Slot::copy}},
};

const TForm1::RowLayout& TForm1::layoutOf(Row which)
{
    return kRowLayouts[static_cast<int>(which)];
}

const TForm1::RowBehaviour& TForm1::behaviourOf(Row which)
{
    return kRowBehaviours[static_cast<int>(which)];
}

TcyBitBtn* TForm1::button(Row which, Slot slot) const
{
    return this->*layoutOf(which).buttons[static_cast<int>(slot)].member;
}

TForm1::RowWidgets TForm1::row(Row which) const
{
    const RowLayout& layout = layoutOf(which);
    return {this->*layout.fieldPanel.member, this->*layout.label.member,
            this->*layout.field.member,      this->*layout.buttonPanel.member,
            button(which, Slot::translate),  button(which, Slot::sayOrPlay),
            button(which, Slot::send),       button(which, Slot::copy)};
}

constexpr TForm1::Row kAllRows[] = {TForm1::Row::text, TForm1::Row::nato, TForm1::Row::western,
                                    TForm1::Row::morse};

void TForm1::buildLayout()
{
    const auto name = [](const char* text) { return QString::fromLatin1(text); };
    // The fields take the window's font as the application's font for their class, which reaches
    // them under the style sheet too, and is theirs from the moment they are made: a field sets its
    // font's strategy at once, and lays its text out again in the font it has then, so it loads no
    // font engine of its own. The program has no other line edits.
    QApplication::setFont(font(), "QLineEdit");

    pnl6 = makePanel(this, QStringLiteral("pnl6"), kFieldArea);
    for (const RowLayout& row : kRowLayouts) {
        QFrame* panel =
            this->*row.fieldPanel.member = makePanel(
                pnl6, name(row.fieldPanel.name),
                QRect(kRowPanelLeft, row.fieldRowTop, kFieldRowWidth, row.fieldRowHeight));
        QLabel* label =
            this->*row.label.member =
                makeLabel(panel, name(row.label.name), fromLatin1(row.facts.caption), row.labelTop);
        TextField* field = this->*row.field.member =
                               makeField(panel, name(row.field.name), row.facts.letterCase);
        // Each label names its field, for screen readers too.
        label->setBuddy(field);
    }
    // The field's own font made bold, so that it keeps what the field sets (its layout without
    // shaping); it is also the one that shows bold once the style has polished the field.
    QFont bold = edt4->font();
    bold.setBold(true);
    edt4->setFont(bold);
    edt4->setHideSelectionWithoutFocus(true);

    pnl7 = makePanel(this, QStringLiteral("pnl7"), kButtonArea);
    for (const RowLayout& row : kRowLayouts) {
        QFrame* panel =
            this->*row.buttonPanel.member = makePanel(
                pnl7, name(row.buttonPanel.name),
                QRect(kRowPanelLeft, row.buttonRowTop, kButtonRowWidth, row.buttonRowHeight));
        const QString what = name(row.subject);
        const QString hints[] = {
            QStringLiteral("Translate %1").arg(what),
            QStringLiteral("%1 %2").arg(name(row.sayOrPlay), what),
            QStringLiteral("Send %1 to Notepad").arg(what),
            QStringLiteral("Copy %1 to clipboard").arg(what),
        };
        const QString pictures[] = {
            QStringLiteral(":/icons/eye.svg"),
            QStringLiteral(":/icons/loudspeaker.svg"),
            QStringLiteral(":/icons/written-page.svg"),
            QStringLiteral(":/icons/clipboard.svg"),
        };
        for (int slot = 0; slot < 4; ++slot) {
            this->*row.buttons[slot].member =
                makeButton(panel, name(row.buttons[slot].name), slot, hints[slot], pictures[slot]);
        }
        if (row.extra.member) {
            TcyBitBtn* extra = this->*row.extra.member =
                                   makeButton(panel, name(row.extra.name), 4, name(row.extraHint),
                                              name(row.extraPicture));
            extra->setEnabled(true);
        }
    }

    // The fields first, then the rows top to bottom.
    std::vector<QWidget*> order;
    for (const Row which : kAllRows)
        order.push_back(row(which).field);
    for (const Row which : kAllRows) {
        for (const Slot slot : behaviourOf(which).tabOrder)
            order.push_back(button(which, slot));
        if (const auto extra = layoutOf(which).extra.member)
            order.push_back(this->*extra);
    }
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void TForm1::connectHandlers()
{
    using lexovo::Application;
    for (const Row which : kAllRows) {
        const RowBehaviour& behaviour = behaviourOf(which);
        TextField* field = row(which).field;
        field->setKeyFilter([this, field, keyPress = behaviour.keyPress](char16_t& key) {
            (this->*keyPress)(field, key);
        });
        connect(field, &QLineEdit::textChanged, this, [this, field, change = behaviour.change] {
            Application::runCommand([&] { (this->*change)(field); });
        });
        for (int slot = 0; slot < 4; ++slot)
            connectClick(button(which, Slot(slot)), behaviour.clicks[slot]);
        if (const auto extra = layoutOf(which).extra.member)
            connectClick(this->*extra, behaviour.extraClick);
    }

    if (spvc1) {
        connect(spvc1.get(), &lexovo::SpeechVoice::Word, this,
                [this](int stream, int position, int length) {
                    Application::runCommand([&] { spvc1Word(stream, position, length); });
                });
        // A speak command returns before its speech is under way; a failure found after that
        // reaches the error box the same as one the command met itself.
        connect(spvc1.get(), &lexovo::SpeechVoice::failed, this,
                [](const QString& message) { Application::showError(message); });
    }
}

void TForm1::connectClick(TcyBitBtn* button, void (TForm1::*handler)(QObject*))
{
    connect(button, &QAbstractButton::clicked, this, [this, button, handler] {
        const QPointer<QWidget> focused = QApplication::focusWidget();
        lexovo::Application::runCommand([&] { (this->*handler)(button); });
        keepFocus(focused);
    });
}

// A command never moves the focus. A command that empties its own field disables the focused
// button for a moment, and Qt then passes the focus along the tab order, to "Clear all fields"
// or "Exit", where the next Space would act. So the focus goes back to where it was; when that
// button ends disabled, to its row's field.
void TForm1::keepFocus(QWidget* focused)
{
    if (!focused || focused->window() != this)
        return;
    if (focused->isEnabled()) {
        if (QApplication::focusWidget() != focused)
            focused->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (const Row which : kAllRows) {
        for (const Slot slot : {Slot::translate, Slot::sayOrPlay, Slot::send, Slot::copy}) {
            if (button(which, slot) == focused) {
                row(which).field->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
}

// --- Translate commands ---

// Each code field gets its final text in one write, NATO first, then Western Union, then Morse.
void TForm1::writeRenderings(const QString& text)
{
    const lexovo::CodeRenderings renderings = lexovo::translateText(utf16View(text));
    edt2->setText(toQString(renderings.nato));
    edt3->setText(toQString(renderings.western));
    edt4->setText(toQString(renderings.morse));
}

void TForm1::btn1Click(QObject*)
{
    SpeechSource = kText;
    if (edt1->text().isEmpty())
        return;
    edt2->setText(QString());
    edt3->setText(QString());
    edt4->setText(QString());
    const QString text = edt1->text();
    writeRenderings(text);
}

void TForm1::btn4Click(QObject*)
{
    translatePhonetic(edt2, edt3, &TForm1::SplitWordsFromNATO);
}

void TForm1::btn5Click(QObject*)
{
    translatePhonetic(edt3, edt2, &TForm1::SplitWordsFromWESTERN);
}

// The two phonetic commands differ only in which field is the source: the other phonetic field
// and the Morse field are emptied, the source decoded into the text field, then all three code
// fields regenerated from that text, the source included.
void TForm1::translatePhonetic(TextField* source, TextField* otherPhonetic,
                               void (TForm1::*decode)())
{
    edt1->setText(QString());
    otherPhonetic->setText(QString());
    edt4->setText(QString());
    if (source->text().isEmpty())
        return;
    (this->*decode)();
    const QString text = edt1->text();
    source->setText(QString());
    writeRenderings(text);
}

void TForm1::btn6Click(QObject*)
{
    SplitWordsFromMORSE();
}

void TForm1::SplitWordsFromNATO()
{
    decodePhoneticInto(edt2);
}

void TForm1::SplitWordsFromWESTERN()
{
    decodePhoneticInto(edt3);
}

void TForm1::decodePhoneticInto(TextField* source)
{
    edt1->setText(QString());
    const QString line = source->text();
    edt1->setText(toQString(lexovo::decodePhonetic(utf16View(line))));
}

void TForm1::SplitWordsFromMORSE()
{
    edt1->setText(QString());
    const QString source = edt4->text();
    edt1->setText(toQString(lexovo::decodeMorse(utf16View(source))));
    btn1Click(this);
}

// --- Speech, Morse playback, hand-off and clipboard ---

void TForm1::speakField(const QString& source, TextField* field)
{
    SpeechSource = source;
    spvc1->setRate(lexovo::kSpeakingRate);
    if (field->text().isEmpty())
        return;
    const int stream = spvc1->speak(field->text(), lexovo::SVSFlagsAsync);
    m_spokenFields[stream] = field;
}

void TForm1::btn7Click(QObject*)
{
    speakField(kText, edt1);
}

void TForm1::btn2Click(QObject*)
{
    speakField(kNato, edt2);
}

void TForm1::btn3Click(QObject*)
{
    speakField(kWestern, edt3);
}

TextField* TForm1::fieldForSpeechSource() const
{
    if (SpeechSource == kNato)
        return edt2;
    if (SpeechSource == kWestern)
        return edt3;
    if (SpeechSource == kText)
        return edt1;
    return nullptr;
}

void TForm1::spvc1Word(int StreamNumber, int CharacterPosition, int Length)
{
    // The window's thread is busy with the Morse line: the word waits, as it would in the queue.
    if (m_playingMorse) {
        m_deferredWords.push_back({StreamNumber, CharacterPosition, Length});
        return;
    }
    // A word belongs to the request it was spoken from, and is selected in the field that
    // request was read from, also after another command has changed SpeechSource. Requests are
    // spoken in order, so the earlier ones have ended.
    TextField* field = nullptr;
    if (const auto spoken = m_spokenFields.find(StreamNumber); spoken != m_spokenFields.end()) {
        field = spoken->second;
        m_spokenFields.erase(m_spokenFields.begin(), spoken);
    } else {
        field = fieldForSpeechSource();
    }
    if (field)
        field->selectRange(CharacterPosition, Length);
}

void TForm1::btn8Click(QObject*)
{
    if (edt4->text().isEmpty())
        return;
    // The sound output keeps the window painted while it plays; word events of a running speech
    // are held back until the line has ended and then handled in order.
    struct PlaybackScope {
        TForm1& form;
        explicit PlaybackScope(TForm1& f) : form(f) { form.m_playingMorse = true; }
        ~PlaybackScope()
        {
            form.m_playingMorse = false;
            const std::vector<WordEvent> words = std::move(form.m_deferredWords);
            form.m_deferredWords.clear();
            for (const WordEvent& w : words)
                form.spvc1Word(w.streamNumber, w.characterPosition, w.length);
        }
    } scope(*this);
    const lexovo::WindowHold hold;
    lexovo::MorsePlayer(*m_sound).play(edt4->text());
}

void TForm1::copyField(TextField* field)
{
    if (field->text().isEmpty())
        return;
    m_clipboard->setText(field->text());
}

void TForm1::sendField(TextField* field)
{
    if (field->text().isEmpty())
        return;
    const QString path = lexovo::handOffFilePath();
    lexovo::writeHandOffFile(path, field->text());
    const lexovo::WindowHold hold; // until the editor has started
    rzlnchr1->launch(QStringLiteral("Notepad"), path);
}

void TForm1::btn12Click(QObject*)
{
    copyField(edt1);
}

void TForm1::btn14Click(QObject*)
{
    copyField(edt2);
}

void TForm1::btn15Click(QObject*)
{
    copyField(edt3);
}

void TForm1::btn16Click(QObject*)
{
    copyField(edt4);
}

void TForm1::btn13Click(QObject*)
{
    sendField(edt1);
}

void TForm1::btn11Click(QObject*)
{
    sendField(edt2);
}

void TForm1::btn10Click(QObject*)
{
    sendField(edt3);
}

void TForm1::btn9Click(QObject*)
{
    sendField(edt4);
}

// --- Morse heard in sound ---

namespace {

const QString kDecodeSoundFile = QStringLiteral("Decode Morse from a sound file…");
const QString kListenToMicrophone = QStringLiteral("Listen to the microphone…");
const QString kSoundFileFilters =
    QStringLiteral("Sound files (*.wav *.flac *.ogg *.oga *.mp3);;All files (*)");

} // namespace

// The commands each field's context menu offers after its editing commands, in one place for all
// four fields: the Morse field's menu reads Morse from a sound file or the microphone. The field
// makes a fresh entry for each command every time its menu opens.
std::vector<TextField::ContextCommand> TForm1::contextCommands(Row which)
{
    using lexovo::Application;
    std::vector<TextField::ContextCommand> commands;
    if (which == Row::morse && m_hearing) {
        commands.push_back(
            {.text = kDecodeSoundFile,
             .objectName = QStringLiteral("decodeSoundFileAction"),
             .run = [this] { Application::runCommand([this] { decodeSoundFile(); }); }});
        if (m_microphone)
            commands.push_back(
                {.text = kListenToMicrophone,
                 .objectName = QStringLiteral("listenToMicrophoneAction"),
                 .run = [this] { Application::runCommand([this] { listenToMicrophone(); }); }});
    }
    return commands;
}

void TForm1::addContextCommands()
{
    for (const Row which : kAllRows)
        row(which).field->setContextCommands(contextCommands(which));
}

// A sound file dropped anywhere on the window is read as "Decode Morse from a sound file" reads
// the file it is given.
void TForm1::watchSoundFileDrops()
{
    using lexovo::Application;
    if (!m_hearing)
        return;
    auto* drops = new lexovo::SoundFileDrops(
        [this](const QString& path) { Application::runCommand([&] { decodeSoundFile(path); }); },
        this);
    drops->watch(this);
    for (const Row which : kAllRows)
        drops->watch(row(which).field);
}

void TForm1::decodeSoundFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Decode Morse from a sound file"), m_soundFolder, kSoundFileFilters);
    if (path.isEmpty())
        return;
    m_soundFolder = QFileInfo(path).absolutePath();
    decodeSoundFile(path);
}

void TForm1::decodeSoundFile(const QString& path)
{
    if (const auto heard = lexovo::readSoundFile(this, *m_hearing, path))
        writeHeardMorse(heard->morse);
}

void TForm1::listenToMicrophone()
{
    lexovo::ListenDialog dialog(*m_microphone, *m_hearing, this);
    if (const auto morse = dialog.listen())
        writeHeardMorse(*morse);
}

// The Morse heard goes into the Morse field, and "Translate MORSE" reads it from there, as it
// reads what the user types: all four fields then show the message.
void TForm1::writeHeardMorse(const QString& morse)
{
    if (morse.trimmed().isEmpty())
        throw lexovo::Failure(QStringLiteral("No Morse code was heard"));
    edt4->setText(morse);
    btn6Click(this);
}

// --- About, Clear all fields, Exit ---

QString TForm1::aboutText()
{
    return lexovo::Application::title() + QStringLiteral(" by the Lexovo Toy developers\n\r") +
           QString::fromLatin1(lexovo::version::kDescription) +
           QStringLiteral("\n\rNo web site: the README that comes with the source tells all");
}

void TForm1::btn17Click(QObject*)
{
    // The text keeps its stored LF CR breaks; a Qt label would read each of the two as a break
    // of its own, so the box is given one line feed per break.
    QString shown = aboutText();
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), shown, QMessageBox::Ok,
                    this);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setWordWrap(false);
    box.exec();
}

void TForm1::btn19Click(QObject*)
{
    edt1->setText(QString());
    edt2->setText(QString());
    edt3->setText(QString());
    edt4->setText(QString());
}

void TForm1::btn18Click(QObject*)
{
    close();
}

// --- Key filters ---

void TForm1::filterKey(Row which, char16_t& key) const
{
    const RowBehaviour& row = behaviourOf(which);
    const bool letterOrDigit = (key >= u'0' && key <= u'9') || (key >= u'a' && key <= u'z');
    if (key != 8 && !(row.lettersAndDigits && letterOrDigit) &&
        row.keys.find(key) == std::u16string_view::npos)
        key = 0;
}

void TForm1::edt1KeyPress(QObject*, char16_t& Key)
{
    filterKey(Row::text, Key);
}

void TForm1::edt2KeyPress(QObject*, char16_t& Key)
{
    filterKey(Row::nato, Key);
}

void TForm1::edt3KeyPress(QObject*, char16_t& Key)
{
    filterKey(Row::western, Key);
}

void TForm1::edt4KeyPress(QObject*, char16_t& Key)
{
    filterKey(Row::morse, Key);
}

// --- Change handlers and enable routines ---

void TForm1::edt1Change(QObject*)
{
    enableTextButtons();
}

void TForm1::edt2Change(QObject*)
{
    enableNATOButtons();
}

void TForm1::edt3Change(QObject*)
{
    enableWESTERNButtons();
}

void TForm1::edt4Change(QObject*)
{
    enableMORSEButtons();
}

void TForm1::enableRow(Row which)
{
    const bool hasText = !row(which).field->text().isEmpty();
    for (const Slot slot : behaviourOf(which).enableOrder)
        button(which, slot)->setEnabled(hasText);
}

void TForm1::enableTextButtons()
{
    enableRow(Row::text);
}

void TForm1::enableNATOButtons()
{
    enableRow(Row::nato);
}

void TForm1::enableWESTERNButtons()
{
    enableRow(Row::western);
}

void TForm1::enableMORSEButtons()
{
    enableRow(Row::morse);
}
