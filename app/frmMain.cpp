#include "frmMain.h"

#include "Application.h"
#include "HandOff.h"
#include "MorsePlayback.h"
#include "Translation.h"
#include "WindowLook.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <string_view>

QString SpeechSource;
TForm1* Form1 = nullptr;

namespace {

using lexovo::TextField;

std::u16string_view view(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

QString toQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

const QString kText = QStringLiteral("TEXT");
const QString kNato = QStringLiteral("NATO");
const QString kWestern = QStringLiteral("WESTERN");

// Rows of both areas, relative to their area panel: (top, height).
constexpr int kLeftRowTops[] = {1, 42, 82, 123};
constexpr int kLeftRowHeights[] = {41, 40, 41, 41};
constexpr int kRightRowTops[] = {1, 42, 83, 124};
constexpr int kRightRowHeights[] = {41, 41, 41, 40};

QFrame* makePanel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

QLabel* makeLabel(QWidget* panel, const QString& name, const QString& caption, QPoint at)
{
    auto* label = new QLabel(caption, panel);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(at);
    label->adjustSize();
    label->resize(label->width(), 13);
    return label;
}

TextField* makeField(QWidget* panel, const QString& name, TextField::LetterCase letterCase)
{
    auto* field = new TextField(letterCase, panel);
    field->setObjectName(name);
    // Aligned to the top of its row with margins 3, 15, 3: left 4, top 16, 427 wide, one line.
    field->setGeometry(4, 16, panel->width() - 2 - 3 - 3, 21);
    return field;
}

TcyBitBtn* makeButton(QWidget* panel, const QString& name, int position, const QString& hint,
                      const QString& picture)
{
    auto* button = new TcyBitBtn(panel);
    button->setObjectName(name);
    button->setHint(hint);
    button->setPicture(picture);
    // Aligned left in its row with margins 3, 4, 3, 3: 32 wide, as high as the row allows.
    const int height = panel->height() - 2 - 4 - 3;
    button->setGeometry(4 + 38 * position, 5, 32, height);
    button->setEnabled(false);
    return button;
}

bool isBackspaceSpaceDigitOrLetter(char16_t key)
{
    return key == 8 || key == u' ' || (key >= u'0' && key <= u'9') || (key >= u'a' && key <= u'z');
}

} // namespace

TForm1::TForm1(lexovo::Components components, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      spvc1(std::move(components.spvc1)), rzlnchr1(std::move(components.rzlnchr1)),
      m_sound(std::move(components.sound)), m_clipboard(std::move(components.clipboard))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Lexovo Toy 1.0"));
    setWindowIcon(lexovo::programIcon());
    setFont(lexovo::windowFont());
    setFixedSize(634, 165);

    buildLayout();
    connectHandlers();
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

void TForm1::buildLayout()
{
    using LetterCase = TextField::LetterCase;

    pnl6 = makePanel(this, QStringLiteral("pnl6"), QRect(0, 0, 437, 165));
    pnl1 =
        makePanel(pnl6, QStringLiteral("pnl1"), QRect(1, kLeftRowTops[0], 435, kLeftRowHeights[0]));
    lbl3 = makeLabel(pnl1, QStringLiteral("lbl3"), QStringLiteral("Alphabet Text:"), {4, 2});
    edt1 = makeField(pnl1, QStringLiteral("edt1"), LetterCase::Lower);
    pnl2 =
        makePanel(pnl6, QStringLiteral("pnl2"), QRect(1, kLeftRowTops[1], 435, kLeftRowHeights[1]));
    lbl1 =
        makeLabel(pnl2, QStringLiteral("lbl1"), QStringLiteral("NATO Phonetic Alphabet:"), {4, 1});
    edt2 = makeField(pnl2, QStringLiteral("edt2"), LetterCase::Lower);
    pnl3 =
        makePanel(pnl6, QStringLiteral("pnl3"), QRect(1, kLeftRowTops[2], 435, kLeftRowHeights[2]));
    lbl2 = makeLabel(pnl3, QStringLiteral("lbl2"),
                     QStringLiteral("Western Union Phonetic Alphabet:"), {4, 1});
    edt3 = makeField(pnl3, QStringLiteral("edt3"), LetterCase::Lower);
    pnl5 =
        makePanel(pnl6, QStringLiteral("pnl5"), QRect(1, kLeftRowTops[3], 435, kLeftRowHeights[3]));
    lbl4 = makeLabel(pnl5, QStringLiteral("lbl4"), QStringLiteral("Morse Code:"), {4, 2});
    edt4 = makeField(pnl5, QStringLiteral("edt4"), LetterCase::AsWritten);
    // The field's own font made bold, so that it keeps what the field sets (its layout without
    // shaping); it is also the one that shows bold once the style has polished the field.
    QFont bold = edt4->font();
    bold.setBold(true);
    edt4->setFont(bold);
    edt4->setHideSelectionWithoutFocus(true);
    // Each label names its field, for screen readers too.
    lbl3->setBuddy(edt1);
    lbl1->setBuddy(edt2);
    lbl2->setBuddy(edt3);
    lbl4->setBuddy(edt4);

    pnl7 = makePanel(this, QStringLiteral("pnl7"), QRect(437, 0, 197, 165));
    QFrame** rows[] = {&pnl8, &pnl9, &pnl10, &pnl11};
    for (int i = 0; i < 4; ++i) {
        *rows[i] = makePanel(pnl7, QStringLiteral("pnl%1").arg(8 + i),
                             QRect(1, kRightRowTops[i], 195, kRightRowHeights[i]));
    }

    const QString eye = QStringLiteral(":/icons/eye.svg");
    const QString loudspeaker = QStringLiteral(":/icons/loudspeaker.svg");
    const QString writtenPage = QStringLiteral(":/icons/written-page.svg");
    const QString clipboard = QStringLiteral(":/icons/clipboard.svg");

    btn1 = makeButton(pnl8, QStringLiteral("btn1"), 0, QStringLiteral("Translate text"), eye);
    btn7 = makeButton(pnl8, QStringLiteral("btn7"), 1, QStringLiteral("Say text"), loudspeaker);
    btn13 = makeButton(pnl8, QStringLiteral("btn13"), 2, QStringLiteral("Send text to Notepad"),
                       writtenPage);
    btn12 = makeButton(pnl8, QStringLiteral("btn12"), 3, QStringLiteral("Copy text to clipboard"),
                       clipboard);
    btn17 = makeButton(pnl8, QStringLiteral("btn17"), 4, QStringLiteral("About Lexovo Toy"),
                       QStringLiteral(":/icons/information.svg"));

    btn4 = makeButton(pnl9, QStringLiteral("btn4"), 0, QStringLiteral("Translate NATO"), eye);
    btn2 = makeButton(pnl9, QStringLiteral("btn2"), 1, QStringLiteral("Say NATO"), loudspeaker);
    btn11 = makeButton(pnl9, QStringLiteral("btn11"), 2, QStringLiteral("Send NATO to Notepad"),
                       writtenPage);
    btn14 = makeButton(pnl9, QStringLiteral("btn14"), 3, QStringLiteral("Copy NATO to clipboard"),
                       clipboard);
    btn19 = makeButton(pnl9, QStringLiteral("btn19"), 4, QStringLiteral("Clear all fields"),
                       QStringLiteral(":/icons/blank-page.svg"));

    btn5 = makeButton(pnl10, QStringLiteral("btn5"), 0, QStringLiteral("Translate WESTERN"), eye);
    btn3 = makeButton(pnl10, QStringLiteral("btn3"), 1, QStringLiteral("Say WESTERN"), loudspeaker);
    btn10 = makeButton(pnl10, QStringLiteral("btn10"), 2, QStringLiteral("Send WESTERN to Notepad"),
                       writtenPage);
    btn15 = makeButton(pnl10, QStringLiteral("btn15"), 3,
                       QStringLiteral("Copy WESTERN to clipboard"), clipboard);

    btn6 = makeButton(pnl11, QStringLiteral("btn6"), 0, QStringLiteral("Translate MORSE"), eye);
    btn8 = makeButton(pnl11, QStringLiteral("btn8"), 1, QStringLiteral("Play MORSE"), loudspeaker);
    btn9 = makeButton(pnl11, QStringLiteral("btn9"), 2, QStringLiteral("Send MORSE to Notepad"),
                      writtenPage);
    btn16 = makeButton(pnl11, QStringLiteral("btn16"), 3, QStringLiteral("Copy MORSE to clipboard"),
                       clipboard);
    btn18 = makeButton(pnl11, QStringLiteral("btn18"), 4, QStringLiteral("Exit Lexovo Toy"),
                       QStringLiteral(":/icons/exit-door.svg"));

    btn17->setEnabled(true);
    btn19->setEnabled(true);
    btn18->setEnabled(true);

    // The fields first, then the rows top to bottom; in the text row "Copy" comes before "Send".
    const QWidget* order[] = {edt1,  edt2,  edt3, edt4,  btn1,  btn7,  btn12, btn13,
                              btn17, btn4,  btn2, btn11, btn14, btn19, btn5,  btn3,
                              btn10, btn15, btn6, btn8,  btn9,  btn16, btn18};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

void TForm1::connectHandlers()
{
    edt1->setKeyFilter([this](char16_t& key) { edt1KeyPress(edt1, key); });
    edt2->setKeyFilter([this](char16_t& key) { edt2KeyPress(edt2, key); });
    edt3->setKeyFilter([this](char16_t& key) { edt3KeyPress(edt3, key); });
    edt4->setKeyFilter([this](char16_t& key) { edt4KeyPress(edt4, key); });

    using lexovo::Application;
    connect(edt1, &QLineEdit::textChanged, this,
            [this] { Application::runCommand([this] { edt1Change(edt1); }); });
    connect(edt2, &QLineEdit::textChanged, this,
            [this] { Application::runCommand([this] { edt2Change(edt2); }); });
    connect(edt3, &QLineEdit::textChanged, this,
            [this] { Application::runCommand([this] { edt3Change(edt3); }); });
    connect(edt4, &QLineEdit::textChanged, this,
            [this] { Application::runCommand([this] { edt4Change(edt4); }); });

    const std::pair<TcyBitBtn*, void (TForm1::*)(QObject*)> clicks[] = {
        {btn1, &TForm1::btn1Click},   {btn2, &TForm1::btn2Click},   {btn3, &TForm1::btn3Click},
        {btn4, &TForm1::btn4Click},   {btn5, &TForm1::btn5Click},   {btn6, &TForm1::btn6Click},
        {btn7, &TForm1::btn7Click},   {btn8, &TForm1::btn8Click},   {btn9, &TForm1::btn9Click},
        {btn10, &TForm1::btn10Click}, {btn11, &TForm1::btn11Click}, {btn12, &TForm1::btn12Click},
        {btn13, &TForm1::btn13Click}, {btn14, &TForm1::btn14Click}, {btn15, &TForm1::btn15Click},
        {btn16, &TForm1::btn16Click}, {btn17, &TForm1::btn17Click}, {btn18, &TForm1::btn18Click},
        {btn19, &TForm1::btn19Click},
    };
    for (const auto& [button, handler] : clicks) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button = button, handler = handler] {
                    const QPointer<QWidget> focused = QApplication::focusWidget();
                    Application::runCommand([&] { (this->*handler)(button); });
                    keepFocus(focused);
                });
    }

    if (spvc1)
        connect(spvc1.get(), &lexovo::SpeechVoice::Word, this,
                [this](int stream, int position, int length) {
                    Application::runCommand([&] { spvc1Word(stream, position, length); });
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
    const std::pair<TcyBitBtn*, TextField*> rows[] = {
        {btn1, edt1},  {btn7, edt1},  {btn12, edt1}, {btn13, edt1}, {btn4, edt2},  {btn2, edt2},
        {btn14, edt2}, {btn11, edt2}, {btn5, edt3},  {btn3, edt3},  {btn10, edt3}, {btn15, edt3},
        {btn6, edt4},  {btn8, edt4},  {btn9, edt4},  {btn16, edt4},
    };
    for (const auto& [button, field] : rows) {
        if (button == focused) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// --- Translate commands ---

// Each code field gets its final text in one write, NATO first, then Western Union, then Morse.
void TForm1::writeRenderings(const QString& text)
{
    const lexovo::CodeRenderings renderings = lexovo::translateText(view(text));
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
    edt1->setText(toQString(lexovo::decodePhonetic(view(line))));
}

void TForm1::SplitWordsFromMORSE()
{
    edt1->setText(QString());
    const QString source = edt4->text();
    edt1->setText(toQString(lexovo::decodeMorse(view(source))));
    btn1Click(this);
}

// --- Speech, Morse playback, hand-off and clipboard ---

void TForm1::speakField(const QString& source, TextField* field)
{
    SpeechSource = source;
    spvc1->setRate(-5);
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

// --- About, Clear all fields, Exit ---

QString TForm1::aboutText()
{
    return QStringLiteral("Lexovo Toy 1.0 by the Lexovo Toy developers\n\r"
                          "Translate between English text, NATO phonetic, Western Union phonetic "
                          "and MORSE code\n\r"
                          "No web site: the README that comes with the source tells all");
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

void TForm1::edt1KeyPress(QObject*, char16_t& Key)
{
    if (!isBackspaceSpaceDigitOrLetter(Key))
        Key = 0;
}

void TForm1::edt2KeyPress(QObject*, char16_t& Key)
{
    if (!isBackspaceSpaceDigitOrLetter(Key) && Key != u'|')
        Key = 0;
}

void TForm1::edt3KeyPress(QObject*, char16_t& Key)
{
    if (!isBackspaceSpaceDigitOrLetter(Key) && Key != u'|')
        Key = 0;
}

void TForm1::edt4KeyPress(QObject*, char16_t& Key)
{
    if (Key != 8 && Key != u' ' && Key != u'-' && Key != u'.' && Key != u'|')
        Key = 0;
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

void TForm1::enableTextButtons()
{
    const bool hasText = !edt1->text().isEmpty();
    btn1->setEnabled(hasText);
    btn7->setEnabled(hasText);
    btn12->setEnabled(hasText);
    btn13->setEnabled(hasText);
}

void TForm1::enableNATOButtons()
{
    const bool hasText = !edt2->text().isEmpty();
    btn4->setEnabled(hasText);
    btn2->setEnabled(hasText);
    btn14->setEnabled(hasText);
    btn11->setEnabled(hasText);
}

void TForm1::enableWESTERNButtons()
{
    const bool hasText = !edt3->text().isEmpty();
    btn5->setEnabled(hasText);
    btn3->setEnabled(hasText);
    btn10->setEnabled(hasText);
    btn15->setEnabled(hasText);
}

void TForm1::enableMORSEButtons()
{
    const bool hasText = !edt4->text().isEmpty();
    btn6->setEnabled(hasText);
    btn8->setEnabled(hasText);
    btn9->setEnabled(hasText);
    btn16->setEnabled(hasText);
}
