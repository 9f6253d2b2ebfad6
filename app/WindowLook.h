#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace lexovo {

// Tahoma at 11 pixels (8 point at 96 dots per inch), from Wine's metric-compatible fonts when
// they are installed, otherwise the platform's sans font at the same size.
QFont windowFont();

// One of the program's pictures (":/icons/NAME.svg") as a pixmap of side x side pixels: the
// pixels rendered at build time for that size, or, for a size not prepared, drawn from the SVG.
QPixmap resourcePicture(const QString& svgPath, int side);

// The megaphone, from the program's resources, at the sizes desktops ask for.
QIcon programIcon();

// Applies the named visual style: looked up, ignoring case, first among the toolkit's registered
// styles, then among the style resources under resourcePrefix (whose names are the style names
// without spaces, as "SAPPHIREKAMRI"). When none matches, an error box says so and the program
// goes on in the standard look. Returns whether the style was found.
bool applyVisualStyle(const QString& name,
                      const QString& resourcePrefix = QStringLiteral(":/styles"));

} // namespace lexovo
