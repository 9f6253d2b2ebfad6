// Runs one hand-off the way the program does, from wherever this executable has been copied:
// writes its argument (UTF-8) to the hand-off file beside itself and prints that file's path.
// A failure prints the message the user would see instead and exits with 1. Both go to standard
// output, which Qt's own warnings never reach.
#include "Failure.h"
#include "HandOff.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: HandOffProbe TEXT\n", stderr);
        return 2;
    }
    QString path;
    try {
        path = lexovo::handOffFilePath();
        lexovo::writeHandOffFile(path, QString::fromUtf8(argv[1]));
    } catch (const lexovo::Failure& failure) {
        std::fputs(failure.what(), stdout);
        return 1;
    }
    std::fputs(QFile::encodeName(path).constData(), stdout);
    return 0;
}
