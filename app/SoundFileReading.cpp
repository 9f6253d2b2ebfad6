#include "SoundFileReading.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>

namespace lexovo {

namespace {

// How long a file may take before the dialog shows: until then the window waits for it, as for
// any command (it is painted, and keys and clicks are handled afterwards).
constexpr int kUnseenMs = 400;
constexpr int kTickMs = 100;
constexpr int kProgressSteps = 1000;

QString clock(double seconds)
{
    const auto whole = long(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// What the reading thread and the window share.
struct Reading {
    std::atomic<double> read = 0;
    std::atomic<double> total = 0;
    std::atomic<bool> cancelled = false;
    std::optional<HeardFile> result;
    std::exception_ptr failure;
};

} // namespace

std::optional<HeardFile> readSoundFile(QWidget* window, MorseHearing& hearing, const QString& path)
{
    const auto reading = std::make_shared<Reading>();
    const std::unique_ptr<QThread> worker(QThread::create([reading, &hearing, path] {
        try {
            reading->result = hearing.readFile(path, [reading](double read, double total) {
                reading->read = read;
                reading->total = total;
                return !reading->cancelled.load();
            });
        } catch (...) {
            reading->failure = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("sound file"));
    worker->start();

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (worker->isFinished())
            loop.quit();
    });
    tick.start();
    QTimer::singleShot(kUnseenMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!worker->isFinished()) {
        QProgressDialog dialog(window);
        dialog.setObjectName(QStringLiteral("soundFileProgress"));
        dialog.setWindowTitle(QStringLiteral("Decode Morse from a sound file"));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        dialog.setCancelButtonText(QStringLiteral("Cancel"));
        dialog.setAccessibleName(QStringLiteral("Decoding a sound file"));
        dialog.setAccessibleDescription(
            QStringLiteral("How much of the sound file has been read; Cancel stops reading it"));
        // The dialog's own bar, named, so that a screen reader says what it measures.
        auto* bar = new QProgressBar(&dialog);
        bar->setObjectName(QStringLiteral("soundFileRead"));
        bar->setAccessibleName(QStringLiteral("Sound file read"));
        dialog.setBar(bar);
        const QString name = QFileInfo(path).fileName();
        const auto show = [&] {
            const double read = reading->read;
            const double total = reading->total;
            if (total > 0) {
                dialog.setRange(0, kProgressSteps);
                dialog.setValue(int(std::min(1.0, read / total) * kProgressSteps));
                dialog.setLabelText(
                    QStringLiteral("Reading %1: %2 of %3").arg(name, clock(read), clock(total)));
            } else {
                dialog.setRange(0, 0); // a length the file does not tell: busy
                dialog.setLabelText(QStringLiteral("Reading %1: %2").arg(name, clock(read)));
            }
        };
        QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
            reading->cancelled = true;
            loop.quit();
        });
        QObject::connect(&tick, &QTimer::timeout, &dialog, show);
        show();
        dialog.show();
        if (!worker->isFinished() && !reading->cancelled)
            loop.exec();
    }
    // A reading cancelled stops at its next block.
    worker->wait();
    if (reading->cancelled)
        return std::nullopt;
    if (reading->failure)
        std::rethrow_exception(reading->failure);
    return std::move(reading->result);
}

} // namespace lexovo
