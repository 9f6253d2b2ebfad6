#pragma once

#include <QLabel>
#include <QString>

class QAccessibleInterface;

namespace lexovo {

// A label that shows what the program found (the text heard, the tone and speed), not a caption.
// Besides its name, a screen reader reads its text through the accessible Text interface, as it
// reads a field's, and is told each change of it.
class ReadableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ReadableLabel(QWidget* parent = nullptr);

    // Hides QLabel::setText, so that every change reaches screen readers.
    void setText(const QString& text);

    // The accessible object a screen reader meets for a ReadableLabel.
    static QAccessibleInterface* accessibleFor(QWidget* label);
};

} // namespace lexovo
