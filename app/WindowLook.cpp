#include "WindowLook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>

namespace lexovo {

namespace {

QString loadTahoma()
{
    static const QString family = [] {
        const QString dir = QStringLiteral("/usr/share/wine/fonts/");
        const int regular = QFontDatabase::addApplicationFont(dir + QStringLiteral("tahoma.ttf"));
        QFontDatabase::addApplicationFont(dir + QStringLiteral("tahomabd.ttf"));
        if (regular < 0)
            return QString();
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// A style resource is a Qt style sheet whose opening comment may carry the palette, one role a
// line: "palette Window #dde4ec". The sheet then styles what the palette cannot.
QPalette paletteFromSheet(const QString& sheet, QPalette palette)
{
    static const QRegularExpression line(
        QStringLiteral(R"(^\W*palette\s+(\w+)\s+(#[0-9a-fA-F]{6})\s*$)"),
        QRegularExpression::MultilineOption);
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (auto it = line.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool known = false;
        const int role = roles.keyToValue(match.captured(1).toLatin1().constData(), &known);
        if (!known)
            continue;
        const QColor colour = QColor::fromString(match.captured(2));
        palette.setColor(QPalette::Active, QPalette::ColorRole(role), colour);
        palette.setColor(QPalette::Inactive, QPalette::ColorRole(role), colour);
        // Disabled text is greyed by blending towards the window colour.
        if (role == QPalette::WindowText || role == QPalette::Text || role == QPalette::ButtonText)
            palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), colour.lighter(250));
        else
            palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), colour);
    }
    return palette;
}

QStyle* standardStyle()
{
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

} // namespace

QFont windowFont()
{
    const QString tahoma = loadTahoma();
    QFont font =
        tahoma.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(tahoma);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QIcon programIcon()
{
    QIcon icon;
    QSvgRenderer renderer(QStringLiteral(":/icons/lexovo-toy.svg"));
    if (!renderer.isValid())
        return icon;
    for (int side : {16, 24, 32, 48, 64, 128}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool applyVisualStyle(const QString& name, const QString& resourcePrefix)
{
    for (const QString& key : QStyleFactory::keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            QApplication::setStyle(QStyleFactory::create(key));
            return true;
        }
    }

    QString resourceName = name;
    resourceName.remove(u' ');
    const QDir dir(resourcePrefix);
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.compare(resourceName, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(dir.filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            break;
        const QString sheet = QString::fromUtf8(file.readAll());
        QStyle* fusion = standardStyle();
        QApplication::setStyle(fusion);
        QApplication::setPalette(paletteFromSheet(sheet, fusion->standardPalette()));
        qApp->setStyleSheet(sheet);
        return true;
    }

    QApplication::setStyle(standardStyle());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Style '%1' not found").arg(name), QMessageBox::Close);
    box.exec();
    return false;
}

} // namespace lexovo
