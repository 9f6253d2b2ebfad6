#include "DesktopIntegration.h"

#include "ReadableLabel.h"
#include "frmMain.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>

namespace lexovo {

namespace {

// A dialog that keeps the user to itself says so: Qt tells screen readers only that it is active,
// and a reader would then let the user wander to the window behind it, which takes no input.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->isModal();
        return state;
    }
};

// Screen readers announce the role "frame" as a window. The main window is the program's one
// frame, named by its title; Qt would present it as a filler. Its panels are plain panels; Qt
// would present every QFrame as a frame. Dialogs Qt has nothing particular for (the program's
// own, a progress dialog) are plain dialogs that tell whether they are modal. Qt asks for the
// object's own class first, then for each class it derives from.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QFrame") && qobject_cast<TForm1*>(widget->window()))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    if (className == QLatin1String("QDialog"))
        return new DialogAccessible(widget);
    if (className == QLatin1String("lexovo::ReadableLabel"))
        return ReadableLabel::accessibleFor(widget);
    return nullptr;
}

// Width a title needs on the title bar Qt draws itself on Wayland: the text at its 14-pixel font,
// with the icon on its left and the three buttons on its right, centred.
int titleBarWidthFor(const QString& title)
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    const int text = QFontMetrics(font).horizontalAdvance(title);
    constexpr int besideTitle = 90; // icon and margin on the left, buttons on the right
    return text + 2 * besideTitle;
}

// On Wayland a compositor that leaves the title bar to the client gets Qt's own, which shows
// Maximise even on a fixed-size window. Maximising a window whose size is pinned makes such a
// compositor (Weston does) end the program with a protocol error, as the surface cannot take
// the maximised size. So when a window of fixed size is asked to maximise, its size is let go
// just long enough to take the size the compositor gives, and it is at once asked back to its
// normal state and pinned again.
class FixedSizeWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                prepare(widget);
        } else if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
            if (auto* window = qobject_cast<QWindow*>(watched))
                compositorChangedState(window);
        }
        return false;
    }

private:
    struct Pinned {
        QPointer<QWidget> widget;
        QSize size;
        bool released = false;
    };

    void prepare(QWidget* widget)
    {
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            makeRoomForTitle(box);
        QWindow* window = widget->windowHandle();
        if (!window || m_pinned.contains(window))
            return;
        m_pinned.insert(window, {widget, {}, false});
        connect(window, &QWindow::windowStateChanged, this,
                [this, window](Qt::WindowState state) { stateRequested(window, state); });
        connect(window, &QObject::destroyed, this, [this, window] { m_pinned.remove(window); });
    }

    // Before the box lays itself out: a row as wide as the title needs.
    static void makeRoomForTitle(QMessageBox* box)
    {
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (!grid || box->property("lexovoTitleRoom").toBool())
            return;
        box->setProperty("lexovoTitleRoom", true);
        grid->addItem(new QSpacerItem(titleBarWidthFor(box->windowTitle()), 0), grid->rowCount(), 0,
                      1, grid->columnCount());
    }

    // Runs at once when the title bar's Maximise asks for the state, before the compositor
    // answers: let the size go so the answer can be taken.
    void stateRequested(QWindow* window, Qt::WindowState state)
    {
        const auto found = m_pinned.find(window);
        if (found == m_pinned.end())
            return;
        Pinned& pinned = *found;
        QWidget* widget = pinned.widget;
        if (!widget || state != Qt::WindowMaximized || pinned.released)
            return;
        if (widget->minimumSize() != widget->maximumSize())
            return;
        pinned.size = widget->maximumSize();
        pinned.released = true;
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // A compositor that refuses to maximise a window of fixed size never answers; then
        // the window was never maximised and is pinned again shortly.
        QTimer::singleShot(1000, this, [this, window = QPointer<QWindow>(window)] {
            if (window && m_pinned.value(window).released &&
                !m_compositorMaximised.contains(window)) {
                window->setWindowStates(Qt::WindowNoState);
                pinAgain(window);
            }
        });
    }

    // The compositor has applied a state: back to normal from maximised, then pinned again.
    void compositorChangedState(QWindow* window)
    {
        if (!m_pinned.value(window).released)
            return;
        if (window->windowStates() & Qt::WindowMaximized) {
            m_compositorMaximised.insert(window);
            QTimer::singleShot(0, window, [window] { window->setWindowStates(Qt::WindowNoState); });
        } else if (m_compositorMaximised.remove(window)) {
            // Only once it has left the maximised state: a report of the normal state still
            // on its way from before the request must not pin the window too early.
            pinAgain(window);
        }
    }

    void pinAgain(QWindow* window)
    {
        const auto found = m_pinned.find(window);
        if (found == m_pinned.end())
            return;
        Pinned& pinned = *found;
        pinned.released = false;
        if (pinned.widget && pinned.size.isValid())
            pinned.widget->setFixedSize(pinned.size);
    }

    QHash<QWindow*, Pinned> m_pinned;
    QSet<QWindow*> m_compositorMaximised;
};

} // namespace

void integrateWithDesktop()
{
    QAccessible::installFactory(accessibleFor);
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        qApp->installEventFilter(new FixedSizeWindows(qApp));
}

QWidget* messageBoxParent()
{
    if (Form1 && Form1->isVisible())
        return Form1;
    return nullptr;
}

} // namespace lexovo
