#pragma once

#include <QCoreApplication>

#include <memory>

namespace lexovo::cli {

// The Qt application object that the modules needing Qt (sound, the microphone) run under,
// unless one exists already; Qt's notes to the developer stay off the terminal.
std::unique_ptr<QCoreApplication> startQt();

} // namespace lexovo::cli
