#pragma once

#include <QString>
#include <QStringList>

namespace lexovo {

// Where the program finds its platform module (see PlatformModule.h), and what that says about
// how the program was put on the machine. The places are relative to the program's own folder,
// so a build folder, a copied folder and every installation prefix work alike, and no path of
// the machine that built the program is kept in it.

// The module's file name.
QString platformModuleFileName();

// The module's paths to try, in order: beside the program (a build folder, or a folder the user
// copied the program and its module to), then the installation's private library folder, which
// lies at the same place relative to the program's folder for every prefix (for example
// bin/../lib/x86_64-linux-gnu/lexovo-toy).
QStringList platformModuleCandidates();

// Whether the running program is an installed one: its module is not beside it but in the
// installation's private library folder. An installed program never writes into its own folders.
bool isInstalledProgram();

} // namespace lexovo
