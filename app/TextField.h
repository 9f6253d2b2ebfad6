#pragma once

#include "ProgramFacts.h"

#include <QLineEdit>
#include <QPalette>
#include <QString>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;
class QMenu;

namespace lexovo {

// One of the window's single-line fields. Whatever way text arrives (typing, pasting, dropping,
// the program writing it), a lower-casing field stores it in lower case, and no field keeps a
// line break. Writing the text it already holds changes nothing; every real change emits
// textChanged exactly once.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    // Sees every typed character before the field does; setting it to 0 drops it silently.
    using KeyFilter = std::function<void(char16_t& key)>;

    explicit TextField(LetterCase letterCase, QWidget* parent = nullptr);

    LetterCase letterCase() const { return m_letterCase; }

    void setKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }

    // Replaces the whole text. Hides QLineEdit::setText so the window's writes skip identical text.
    void setText(const QString& text);

    // The text as this field would store it.
    QString normalised(const QString& text) const;

    // Selects [start, start + length), both clamped to the text, with the caret at the end of the
    // range and scrolled into view.
    void selectRange(int start, int length);

    // Whether a selection stays drawn while the field has no keyboard focus.
    void setHideSelectionWithoutFocus(bool hide);
    bool hidesSelectionWithoutFocus() const { return m_hideSelection; }

    // A command of the field's own for its context menu: its entry's text, the object name its
    // entry carries, and what it does.
    struct ContextCommand {
        QString text;
        QString objectName;
        std::function<void()> run;
    };

    // The field's context menu: the standard editing commands, without their shortcut keys
    // (Ctrl+V and the other Ctrl+letter keys type a refused character instead), then the field's
    // own commands, if it has any. Every entry belongs to the menu and goes with it: a menu is
    // made for each opening, and an entry that outlived its menu would leave screen readers an
    // object that no longer answers.
    QMenu* contextMenu();
    // The field's own commands for its context menu, after the editing commands.
    void setContextCommands(std::vector<ContextCommand> commands)
    {
        m_contextCommands = std::move(commands);
    }

    // The characters a key press types, as the key filter sees them: none for keys that type
    // nothing (arrows, Delete, Tab, Insert, Alt alone...), a control character for Ctrl+letter,
    // Enter and Escape, and the key's own character whatever Alt, Super or Meta is held.
    static std::u16string typedCharacters(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString filtered(std::u16string_view typed) const;
    void showSelectionColours(bool shown);

    LetterCase m_letterCase;
    KeyFilter m_keyFilter;
    std::vector<ContextCommand> m_contextCommands;
    bool m_hideSelection = false;
    bool m_selectionColoursHidden = false;
    // The selection colours the field had before hiding them, per colour group.
    std::array<QBrush, QPalette::NColorGroups> m_savedHighlight;
    std::array<QBrush, QPalette::NColorGroups> m_savedHighlightedText;
};

} // namespace lexovo
