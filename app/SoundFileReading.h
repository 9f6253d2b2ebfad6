#pragma once

#include "MorseHearing.h"

#include <QString>

#include <optional>

class QWidget;

namespace lexovo {

// Reads the Morse heard in a sound file on a thread of its own, the window painted meanwhile. A
// file read in a moment shows nothing; a longer one shows how far the reading has come, in a
// dialog over the window whose Cancel stops it. Returns nothing when cancelled; a file that
// cannot be read as sound throws lexovo::Failure.
std::optional<HeardFile> readSoundFile(QWidget* window, MorseHearing& hearing, const QString& path);

} // namespace lexovo
