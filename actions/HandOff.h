#pragma once

#include <QString>

namespace lexovo {

// The hand-off file "Temp.txt" beside the program's executable.
QString handOffFilePath();

// Writes the text, in the locale's character set, followed by CR LF, replacing the file whole.
// A failure throws lexovo::Failure with the message the user sees ("File access denied",
// "Too many open files", "I/O error %d") and leaves any earlier file as it was.
void writeHandOffFile(const QString& path, const QString& text);

} // namespace lexovo
