#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

namespace lexovo {

// A file dropped on the window, on a field or anywhere else, is handed on as a sound file to
// read Morse from; text dropped on a field goes into it as before. The file is handed on once
// the drop has ended, so that the program it came from is not kept waiting meanwhile.
class SoundFileDrops : public QObject {
public:
    using Dropped = std::function<void(const QString& path)>;
    SoundFileDrops(Dropped dropped, QObject* parent);

    // Takes drops on this widget (the window itself, or one of its fields).
    void watch(QWidget* widget);

    // The first local file a drag carries; empty for text and anything else.
    static QString droppedFile(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dropped m_dropped;
};

} // namespace lexovo
