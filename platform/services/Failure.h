#pragma once

#include <QString>

#include <stdexcept>

namespace lexovo {

// A failure that ends the running command and reaches the program's error box, which shows its
// message. The program's own code catches none of these.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The failure of a sound that cannot be had, played, spoken or recorded: no sound server, no
// device for it, or a server that never starts its stream.
inline const QString kNoAudioDevice = QStringLiteral("No audio device detected");

} // namespace lexovo
