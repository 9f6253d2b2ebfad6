#include "TextField.h"

#include "Utf16View.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace lexovo {

namespace {

// A field holds one line: each line break (CR LF, CR or LF) becomes one space, so pasted lines
// stay apart without a control character in the text. cursor, when given, follows the text.
QString oneLine(const QString& text, int* cursor)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString line;
    line.reserve(text.size());
    int removedBeforeCursor = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            line += u' ';
            if (cursor && i + 1 < *cursor)
                ++removedBeforeCursor;
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            line += u' ';
        } else {
            line += c;
        }
    }
    if (cursor)
        *cursor -= removedBeforeCursor;
    return line;
}

// Runs on every way text enters the field, typing, pasting, dropping and setText alike, which
// is what makes the lower case hold everywhere.
class FieldValidator : public QValidator {
public:
    FieldValidator(LetterCase letterCase, QObject* parent)
        : QValidator(parent), m_letterCase(letterCase)
    {
    }

    State validate(QString& input, int& pos) const override
    {
        input = oneLine(input, &pos);
        if (m_letterCase == LetterCase::lower)
            input = input.toLower();
        pos = std::clamp(pos, 0, int(input.size()));
        return Acceptable;
    }

private:
    LetterCase m_letterCase;
};

bool isControlCharacter(char16_t c)
{
    return c < 0x20 || c == 0x7f;
}

} // namespace

TextField::TextField(LetterCase letterCase, QWidget* parent)
    : QLineEdit(parent), m_letterCase(letterCase)
{
    setValidator(new FieldValidator(letterCase, this));
    // The field sets no limit of its own; QLineEdit's default would cut long renderings.
    setMaxLength(std::numeric_limits<int>::max());
    // What the fields hold (letters, digits, the codes' dots, dashes and bars) needs no text
    // shaping, and laying out a paste of hundreds of thousands of characters without it takes half
    // the time. Only the strategy is set here: family, size and weight still come from the window.
    // Text in a script that needs shaping is still shaped.
    QFont unshaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unshaped);
}

QString TextField::normalised(const QString& text) const
{
    QString result = oneLine(text, nullptr);
    return m_letterCase == LetterCase::lower ? result.toLower() : result;
}

void TextField::setText(const QString& text)
{
    const QString stored = normalised(text);
    if (stored == QLineEdit::text())
        return;
    QLineEdit::setText(stored);
    // A rendering longer than the field is read from its start, so show the start, not the end
    // where QLineEdit leaves the caret.
    setCursorPosition(0);
}

void TextField::selectRange(int start, int length)
{
    const int size = int(QLineEdit::text().size());
    const int from = std::clamp(start, 0, size);
    const int to = std::clamp(from + std::max(length, 0), from, size);
    // setSelection leaves the caret at the end of the range, and the field scrolls to the caret.
    setSelection(from, to - from);
}

void TextField::setHideSelectionWithoutFocus(bool hide)
{
    m_hideSelection = hide;
    showSelectionColours(!hide || hasFocus());
}

std::u16string TextField::typedCharacters(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    const bool meta = mods.testFlag(Qt::MetaModifier);
    const int key = event.key();

    switch (key) {
    case Qt::Key_Backspace:
        return ctrl ? std::u16string(1, u'\x7f') : std::u16string(1, u'\b');
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return std::u16string(1, u'\r');
    case Qt::Key_Escape:
        return std::u16string(1, u'\x1b');
    default:
        break;
    }
    // Ctrl with a letter types the matching control character (Ctrl+A is 1, Ctrl+V is 22), which
    // every filter refuses: that is what keeps Ctrl+V, Ctrl+C, Ctrl+X, Ctrl+Z and Ctrl+A from
    // editing. Tested by key, not by text(), which differs between X11 and synthetic events.
    if (ctrl && !alt && !meta && key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::u16string(1, char16_t(key - Qt::Key_A + 1));
    // Ctrl with any other key types nothing (the field would not insert it). Alt, Super or Meta
    // held do not stop a key from typing its character, so that character is filtered like any.
    if (ctrl && !alt)
        return {};
    const QString text = event.text();
    if (text.isEmpty())
        return {};
    return std::u16string(utf16View(text));
}

QString TextField::filtered(std::u16string_view typed) const
{
    QString accepted;
    for (char16_t c : typed) {
        char16_t key = c;
        if (m_keyFilter)
            m_keyFilter(key);
        if (key != 0)
            accepted += QChar(key);
    }
    return accepted;
}

bool TextField::event(QEvent* e)
{
    const bool handled = QLineEdit::event(e);
    // Polishing may hand the field a new palette; keep a hidden selection hidden.
    if (e->type() == QEvent::Polish && m_hideSelection && !hasFocus())
        showSelectionColours(false);
    return handled;
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    // Keys that type nothing go to the field as they are: arrows, Delete, and the clipboard keys
    // Shift+Insert, Ctrl+Insert and Shift+Delete.
    const std::u16string typed = typedCharacters(*event);
    if (typed.empty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString accepted = filtered(typed);
    event->accept();
    if (accepted.isEmpty())
        return;
    if (accepted == QString::fromStdU16String(typed) && !isControlCharacter(typed.front())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Backspace, or characters the filter changed: do what the field does with them.
    for (QChar c : accepted) {
        if (c == u'\b')
            backspace();
        else if (!isControlCharacter(c.unicode()))
            insert(QString(c));
    }
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (commit.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    const QString accepted = filtered(utf16View(commit));
    QInputMethodEvent filteredEvent(event->preeditString(), event->attributes());
    filteredEvent.setCommitString(accepted, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filteredEvent);
}

void TextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    showSelectionColours(true);
    // The whole text is selected when the focus arrives from the keyboard or the program, but a
    // click places the caret where it lands.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        selectAll();
        break;
    }
}

void TextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_hideSelection)
        showSelectionColours(false);
}

QMenu* TextField::contextMenu()
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        QString text = action->text();
        const qsizetype tab = text.indexOf(u'\t');
        if (tab >= 0)
            action->setText(text.left(tab));
    }
    if (!m_contextCommands.empty())
        menu->addSeparator();
    for (const ContextCommand& command : m_contextCommands) {
        QAction* action = menu->addAction(command.text);
        action->setObjectName(command.objectName);
        connect(action, &QAction::triggered, this, command.run);
    }
    return menu;
}

void TextField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = contextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextField::showSelectionColours(bool shown)
{
    if (shown != m_selectionColoursHidden)
        return;
    // Only the two selection roles are touched, so colours the style gave the field stay.
    QPalette p = palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        if (shown) {
            p.setBrush(group, QPalette::Highlight, m_savedHighlight[g]);
            p.setBrush(group, QPalette::HighlightedText, m_savedHighlightedText[g]);
        } else {
            m_savedHighlight[g] = p.brush(group, QPalette::Highlight);
            m_savedHighlightedText[g] = p.brush(group, QPalette::HighlightedText);
            p.setBrush(group, QPalette::Highlight, p.brush(group, QPalette::Base));
            p.setBrush(group, QPalette::HighlightedText, p.brush(group, QPalette::Text));
        }
    }
    setPalette(p);
    m_selectionColoursHidden = !shown;
}

} // namespace lexovo
