// The program ends while the voice is speaking: the voice goes with its owner, and the process
// ends cleanly. Exits 77 (skipped) without a sound server unless the test rigs are expected.
#include <cstdio>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "SpeechRecording.h"
#include "TSpVoice.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!soundRigPresent()) {
        std::fputs("needs a sound server with a null sink\n", stderr);
        return qEnvironmentVariableIsSet("LEXOVO_TEST_RIGS") ? 1 : 77;
    }
    int words = 0;
    {
        QObject window;
        auto* voice = new lexovo::TSpVoice(&window);
        QObject::connect(voice, &lexovo::SpeechVoice::Word, &app, [&words] { ++words; });
        voice->setRate(-5);
        voice->speak(QStringLiteral("sierra oscar sierra tango oscar papa"), lexovo::SVSFlagsAsync);
        voice->speak(QStringLiteral("and more queued behind it"), lexovo::SVSFlagsAsync);
        // Quit in the middle of the first request.
        QObject::connect(voice, &lexovo::SpeechVoice::Word, &app, [&app] { app.quit(); });
        QTimer::singleShot(10000, &app, [&app] { app.exit(2); });
        if (app.exec() != 0) {
            std::fputs("no word was heard\n", stderr);
            return 2;
        }
    }
    std::printf("quit after %d word(s) with speech still queued\n", words);
    return words >= 1 ? 0 : 3;
}
