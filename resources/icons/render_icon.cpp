// Renders a drawing at the sizes given, at build time:
//   lexovo_render_icon ICON.svg OUTDIR SIZE...         writes OUTDIR/SIZExSIZE/NAME.png, the
//                                                      sizes of the desktop's icon theme;
//   lexovo_render_icon --raw PICTURE.svg OUTDIR SIZE... writes OUTDIR/NAME/SIZE, the bare pixels
//                                                      for the window's own resources.
// A raw picture is SIZE x SIZE pixels, row by row from the top, four bytes each: red, green, blue
// and alpha, the colours premultiplied by alpha (QImage::Format_RGBA8888_Premultiplied). The
// window turns it into a pixmap without decoding anything.
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

int main(int argc, char** argv)
{
    const bool raw = argc > 1 && std::strcmp(argv[1], "--raw") == 0;
    if (raw) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fputs("usage: lexovo_render_icon [--raw] ICON.svg OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "lexovo_render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString baseName = QFileInfo(source).completeBaseName();
    const QString name = baseName + QStringLiteral(".png");
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "lexovo_render_icon: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        if (raw) {
            const QString folder = QDir(QString::fromLocal8Bit(argv[2])).filePath(baseName);
            const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            QFile file(QDir(folder).filePath(QString::number(size)));
            const qsizetype row = qsizetype(size) * 4;
            bool written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly);
            for (int y = 0; written && y < size; ++y)
                written =
                    file.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), row) == row;
            if (!written) {
                std::fprintf(stderr, "lexovo_render_icon: cannot write size %d\n", size);
                return 1;
            }
            continue;
        }
        const QString folder =
            QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("%1x%1").arg(size));
        if (!QDir().mkpath(folder) || !image.save(QDir(folder).filePath(name), "PNG")) {
            std::fprintf(stderr, "lexovo_render_icon: cannot write size %d\n", size);
            return 1;
        }
    }
    return 0;
}
