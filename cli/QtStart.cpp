#include "QtStart.h"

namespace lexovo::cli {

std::unique_ptr<QCoreApplication> startQt()
{
    static int argc = 1;
    static char name[] = "lexovo";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return nullptr;
    // The terminal program reports its own failures, in the window's words; Qt's notes to the
    // developer ("pa_context_connect() failed") would only add noise to a script's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lexovo"));
    return app;
}

} // namespace lexovo::cli
