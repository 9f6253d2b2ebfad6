#include "WindowLook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPainter>
#include <QPalette>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cctype>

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

// The next whitespace-separated word of text from position at on, moving at past it.
QStringView nextWord(QStringView text, qsizetype& at)
{
    while (at < text.size() && text[at].isSpace())
        ++at;
    const qsizetype start = at;
    while (at < text.size() && !text[at].isSpace())
        ++at;
    return text.mid(start, at - start);
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool isColourCode(QStringView word)
{
    if (word.size() != 7 || word[0] != u'#')
        return false;
    for (QChar c : word.mid(1)) {
        if (c.unicode() > 0x7f || !std::isxdigit(c.unicode()))
            return false;
    }
    return true;
}

// A style resource is a Qt style sheet whose opening comment may carry the palette, one role a
// line: "palette Window #dde4ec". The sheet then styles what the palette cannot. Read with plain
// string work: a regular expression would load its engine at every start for these few lines.
QPalette paletteFromSheet(const QString& sheet, QPalette palette)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (QStringView line : QStringView(sheet).split(u'\n')) {
        qsizetype at = 0;
        while (at < line.size() && !isWordCharacter(line[at]))
            ++at;
        if (!line.mid(at).startsWith(u"palette") || at + 7 >= line.size() ||
            !line[at + 7].isSpace())
            continue;
        at += 7;
        const QStringView name = nextWord(line, at);
        const QStringView code = nextWord(line, at);
        if (!nextWord(line, at).isEmpty() || !isColourCode(code) ||
            !std::all_of(name.begin(), name.end(), isWordCharacter))
            continue;
        bool known = false;
        const int role = roles.keyToValue(name.toLatin1().constData(), &known);
        if (!known)
            continue;
        const QColor colour = QColor::fromString(code);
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

// The program's icon at the sizes actually asked for. The sizes it offers are those of title bars
// and task lists; the X11 platform takes each of them when the window is shown. Larger views take
// the installed scalable icon of the desktop entry.
class ProgramIconEngine : public QIconEngine {
public:
    explicit ProgramIconEngine(const QString& path) : m_path(path) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap& cached = m_pixmaps[quint64(quint32(size.width())) << 32 | quint32(size.height())];
        if (cached.isNull() && size.isValid() && !size.isEmpty()) {
            if (size.width() == size.height()) {
                cached = resourcePicture(m_path, size.width());
            } else {
                // The drawing is square: centred, as large as fits.
                const int side = std::min(size.width(), size.height());
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.drawPixmap((size.width() - side) / 2, (size.height() - side) / 2,
                                   resourcePicture(m_path, side));
                painter.end();
                cached = QPixmap::fromImage(image);
            }
        }
        if (mode == QIcon::Normal || cached.isNull())
            return cached;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, cached, &option);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}};
    }

    bool isNull() override { return !QFile::exists(m_path); }
    QString key() const override { return QStringLiteral("lexovo-program-icon"); }
    QIconEngine* clone() const override { return new ProgramIconEngine(m_path); }

private:
    QString m_path;
    QHash<quint64, QPixmap> m_pixmaps; // by width << 32 | height
};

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
    // The window shows Latin captions and codes, which need no text shaping; without it the
    // captions and the fields (which lay out long texts faster so) share one font engine. Text in
    // a script that needs shaping is still shaped.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QPixmap resourcePicture(const QString& svgPath, int side)
{
    if (side <= 0)
        return {};
    // ":/icons/eye.svg" is rendered at build time as ":/pictures/eye/16", ":/pictures/eye/20"...
    QStringView name(svgPath);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.endsWith(u".svg"))
        name.chop(4);
    const QResource rendered(QStringLiteral(":/pictures/%1/%2").arg(name).arg(side));
    const QByteArray pixels = rendered.uncompressedData();
    if (pixels.size() == qsizetype(side) * side * 4) {
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), side, side, side * 4,
                           QImage::Format_RGBA8888_Premultiplied);
        return QPixmap::fromImage(image);
    }
    // A size not rendered beforehand (an unusual screen scale): drawn from the SVG through Qt's SVG
    // icon engine, which is loaded only then.
    return QIcon(svgPath).pixmap(QSize(side, side), 1.0);
}

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine(QStringLiteral(":/icons/lexovo-toy.svg")));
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
