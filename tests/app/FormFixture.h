#pragma once

#include "ListenerHearing.h"
#include "Recorders.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace lexovo::test {

// The real window over recording substitutes of the desktop's services, and the real listener.
struct FormUnderTest {
public:
    RecordingVoice* voice = nullptr;
    RecordingLauncher* launcher = nullptr;
    NullSound* sound = nullptr;
    RecordingClipboard* clipboard = nullptr;
    RecordingSoundInput* microphone = nullptr;
    std::unique_ptr<TForm1> form;

    TForm1* operator->() const { return form.get(); }

    // The window's widgets by their names (edt1..edt4, btn1..btn19).
    lexovo::TextField* edt(int n) const { return widget<lexovo::TextField>("edt", n); }
    TcyBitBtn* btn(int n) const { return widget<TcyBitBtn>("btn", n); }
    // Runs a button's handler by its name ("btn1Click"), as its click does but also while the
    // button is disabled, and without the window's failure reporting around it.
    void run(const char* handler) const
    {
        if (!QMetaObject::invokeMethod(form.get(), handler, Qt::DirectConnection))
            qFatal("The window has no handler %s", handler);
    }

private:
    template <typename Widget> Widget* widget(const char* prefix, int n) const
    {
        auto* found = form->findChild<Widget*>(QString::fromLatin1(prefix) + QString::number(n));
        if (!found)
            qFatal("The window has no %s%d", prefix, n);
        return found;
    }
};

// The window over the stand-ins, with the real listener unless a test gives another.
inline FormUnderTest makeForm(std::unique_ptr<MorseHearing> hearing = nullptr)
{
    FormUnderTest f;
    Components components;
    auto voice = std::make_unique<RecordingVoice>();
    auto launcher = std::make_unique<RecordingLauncher>();
    auto sound = std::make_unique<NullSound>();
    auto clipboard = std::make_unique<RecordingClipboard>();
    auto microphone = std::make_unique<RecordingSoundInput>();
    f.voice = voice.get();
    f.launcher = launcher.get();
    f.sound = sound.get();
    f.clipboard = clipboard.get();
    f.microphone = microphone.get();
    components.spvc1 = std::move(voice);
    components.rzlnchr1 = std::move(launcher);
    components.sound = std::move(sound);
    components.clipboard = std::move(clipboard);
    components.microphone = std::move(microphone);
    components.hearing = hearing ? std::move(hearing) : std::make_unique<ListenerHearing>();
    f.form = std::make_unique<TForm1>(std::move(components));
    return f;
}

// Shows the window and waits until it has the focus, as after start-up.
inline bool showActive(TForm1& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// Watches for modal message boxes while it lives; records each one and presses its first button.
class MessageBoxCatcher : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QList<QMessageBox::StandardButton> buttons;
    };

    MessageBoxCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::check);
        m_timer.start(10);
    }

    std::vector<Seen> seen;

private:
    void check()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Seen s{box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* button : box->buttons())
            s.buttons.append(box->standardButton(button));
        seen.push_back(s);
        box->buttons().first()->click();
    }

    QTimer m_timer;
};

} // namespace lexovo::test
