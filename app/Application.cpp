#include "Application.h"

#include <QMessageBox>

#include <exception>

namespace lexovo {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Lexovo Toy"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    setApplicationDisplayName(QString::fromUtf16(Title));
    setDesktopFileName(QStringLiteral("lexovo-toy"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentError();
    }
    return false;
}

void Application::showCurrentError()
{
    try {
        throw;
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
}

QString Application::errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void Application::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf16(Title), errorBoxText(message),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace lexovo
