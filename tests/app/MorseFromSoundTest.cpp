// Morse heard in sound, through the real window on the rigs' X server: the Morse field's two
// context-menu commands, a sound file dropped on the window, the progress of a long file and its
// Cancel, and the listening dialog fed by a stand-in microphone. The files are made here (the
// window's own tones as "Play MORSE" sounds them, and the keyer's) and read by the real listener.
#include "FormFixture.h"

#include "Failure.h"
#include "Keyer.h"
#include "ListenDialog.h"
#include "ProgramFacts.h"
#include "TestSignal.h"
#include "Translation.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <sndfile.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using lexovo::test::FormUnderTest;
using lexovo::test::makeForm;
using lexovo::test::MessageBoxCatcher;

namespace {

QStringList fieldTexts(const FormUnderTest& f)
{
    return {f.edt(1)->text(), f.edt(2)->text(), f.edt(3)->text(), f.edt(4)->text()};
}

// What the four fields show after "Translate text" on this text.
QStringList translated(const QString& text)
{
    FormUnderTest f = makeForm();
    f.edt(1)->setText(text);
    f.run("btn1Click");
    return fieldTexts(f);
}

std::string morseOf(const std::string& text)
{
    std::u16string morse;
    lexovo::appendRendering(std::u16string(text.begin(), text.end()), lexovo::CodeField::morse,
                            morse);
    return {morse.begin(), morse.end()};
}

// The samples of a source, all of them.
std::vector<float> samplesOf(lexovo::morse::SampleSource& source)
{
    std::vector<float> samples;
    std::vector<float> block(4096);
    while (const std::size_t n = source.read(block))
        samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    return samples;
}

// A line keyed at a speed, 700 Hz, with a second of quiet before and after (and in noise, at
// a level well above it, as a microphone in a room hears it).
std::vector<float> keyed(const std::string& text, lexovo::morse::MorseSpeed speed, int rate,
                         float noise = 0)
{
    using namespace lexovo::morse;
    std::vector<std::unique_ptr<SampleSource>> parts;
    parts.push_back(std::make_unique<Silence>(rate, rate));
    parts.push_back(std::make_unique<Keyer>(
        std::make_unique<MorseKeying>(morseOf(text), speed),
        ToneShape{.pitchHz = 700, .riseMs = 5, .levelDbfs = -12, .sampleRate = rate}));
    parts.push_back(std::make_unique<Silence>(rate, rate));
    std::unique_ptr<SampleSource> sound = std::make_unique<Sequence>(std::move(parts));
    if (noise > 0)
        sound = std::make_unique<WithNoise>(std::move(sound), noise, 3);
    return samplesOf(*sound);
}

// The window's own "Play MORSE" for a text, as its sound output was handed it.
std::vector<float> windowTones(const QString& text, int* rate)
{
    FormUnderTest f = makeForm();
    f.edt(1)->setText(text);
    f.run("btn1Click");
    f.run("btn8Click");
    const auto& play = f.sound->plays.at(0);
    *rate = play.sampleRate;
    std::vector<float> samples;
    for (const std::int16_t s : play.samples)
        samples.push_back(float(s) / 32768.0f);
    return samples;
}

void writeSound(const QString& path, int format, int rate, int channels,
                const std::vector<float>& mono)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY2(file, sf_strerror(nullptr));
    std::vector<float> frames;
    for (const float s : mono)
        frames.insert(frames.end(), std::size_t(channels), s);
    sf_writef_float(file, frames.data(), sf_count_t(mono.size()));
    sf_close(file);
}

// The dialog of this kind that shows, if one does.
template <typename Dialog> Dialog* shownDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Runs `act` on the first dialog of this kind to show, once, while the test goes on.
template <typename Dialog> class WhenShown : public QObject {
public:
    explicit WhenShown(std::function<void(Dialog*)> act) : m_act(std::move(act))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            Dialog* dialog = shownDialog<Dialog>();
            if (!dialog || done)
                return;
            done = true;
            m_act(dialog);
        });
        m_timer.start(20);
    }
    bool done = false;

private:
    std::function<void(Dialog*)> m_act;
    QTimer m_timer;
};

// A drop as the window system delivers it: to the widget under the pointer that takes drops, or
// the nearest of its parents that does; entered first, then dropped. Returns whether it was
// taken.
bool drop(QWidget* onto, QMimeData* data)
{
    QWidget* target = onto;
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    if (!target)
        return false;
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), enter.dropAction(), data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// The real listener on a slow machine: each block of a file takes a few milliseconds more, so
// that a long file takes long enough to watch its progress however fast this machine reads it.
class SlowHearing : public lexovo::MorseHearing {
public:
    std::unique_ptr<lexovo::LiveListener> listen(int sampleRate) override
    {
        return m_hearing.listen(sampleRate);
    }
    std::optional<lexovo::HeardFile> readFile(const QString& path,
                                              const lexovo::FileProgress& progress) override
    {
        return m_hearing.readFile(path, [&](double read, double total) {
            QThread::msleep(3);
            return progress(read, total);
        });
    }

private:
    lexovo::ListenerHearing m_hearing;
};

QMimeData* fileDrag(const QString& path)
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

// Chooses one of the Morse field's own commands from its context menu, as a user does; the
// command has run when this returns.
void chooseFromMorseMenu(const FormUnderTest& f, const char* command)
{
    const std::unique_ptr<QMenu> menu(f.edt(4)->contextMenu());
    auto* action = menu->findChild<QAction*>(QString::fromLatin1(command));
    QVERIFY2(action, command);
    action->trigger();
}

// The stand-in microphone's blocks: 10 ms at a time, as a sound card gives them.
void speakInto(lexovo::test::RecordingSoundInput& microphone, const std::vector<float>& samples)
{
    const std::size_t block = std::size_t(microphone.sampleRate / 100);
    for (std::size_t at = 0; at < samples.size(); at += block)
        microphone.deliver(std::span(samples).subspan(at, std::min(block, samples.size() - at)));
}

} // namespace

class MorseFromSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void morseFieldMenuGainsTheTwoCommands();
    void chosenSoundFileFillsAllFourFields_data();
    void chosenSoundFileFillsAllFourFields();
    void droppedFileIsReadWhereverItLands_data();
    void droppedFileIsReadWhereverItLands();
    void droppedTextStaysText();
    void unreadableSoundShowsTheErrorBox_data();
    void unreadableSoundShowsTheErrorBox();
    void longFileShowsProgressAndCancelLeavesTheFields();
    void listeningShowsWhatItHearsAndStopWritesIt();
    void listeningCancelledLeavesTheFields();
    void listeningFailuresShowTheErrorBox_data();
    void listeningFailuresShowTheErrorBox();

private:
    QTemporaryDir m_folder;
    QString path(const QString& name) const { return m_folder.filePath(name); }
};

void MorseFromSoundTest::morseFieldMenuGainsTheTwoCommands()
{
    FormUnderTest f = makeForm();
    const auto texts = [](QMenu* menu) {
        QStringList shown;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                shown << action->text();
        return shown;
    };
    std::unique_ptr<QMenu> morse(f.edt(4)->contextMenu());
    const QStringList shown = texts(morse.get());
    QCOMPARE(shown.mid(shown.size() - 2),
             (QStringList{QStringLiteral("Decode Morse from a sound file…"),
                          QStringLiteral("Listen to the microphone…")}));
    // After the field's own editing commands, which stay as they were; the other fields' menus
    // are unchanged.
    std::unique_ptr<QMenu> text(f.edt(1)->contextMenu());
    QCOMPARE(shown.mid(0, shown.size() - 2), texts(text.get()));
}

void MorseFromSoundTest::chosenSoundFileFillsAllFourFields_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filter");

    int rate = 0;
    const std::vector<float> tones = windowTones(QStringLiteral("sos 1 a"), &rate);
    writeSound(path(QStringLiteral("play morse.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1,
               tones);
    QTest::newRow("the window's tones, WAVE")
        << path(QStringLiteral("play morse.wav")) << QStringLiteral("sos 1 a")
        << QStringLiteral("Sound files");
    writeSound(path(QStringLiteral("cq.flac")), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2,
               keyed("cq cq de lexovo", {20}, 22050));
    QTest::newRow("20 WPM, stereo FLAC")
        << path(QStringLiteral("cq.flac")) << QStringLiteral("cq cq de lexovo")
        << QStringLiteral("Sound files");
    // A sound file by any name is read: "All files" shows it.
    writeSound(path(QStringLiteral("farnsworth.recording")), SF_FORMAT_OGG | SF_FORMAT_VORBIS,
               16000, 1, keyed("paris 73", {25, 12}, 16000));
    QTest::newRow("Farnsworth, Ogg Vorbis without its ending")
        << path(QStringLiteral("farnsworth.recording")) << QStringLiteral("paris 73")
        << QStringLiteral("All files");
}

void MorseFromSoundTest::chosenSoundFileFillsAllFourFields()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, filter);
    FormUnderTest f = makeForm();
    f.edt(1)->setText(QStringLiteral("earlier"));
    f.run("btn1Click");

    QStringList filters;
    QString title;
    WhenShown<QFileDialog> choose([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        dialog->selectNameFilter(filters.filter(filter).value(0));
        // As a user types the file's path and presses Enter.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
    });
    chooseFromMorseMenu(f, "decodeSoundFileAction");

    QVERIFY(choose.done);
    QCOMPARE(title, QStringLiteral("Decode Morse from a sound file"));
    QCOMPARE(filters, (QStringList{QStringLiteral("Sound files (*.wav *.flac *.ogg *.oga *.mp3)"),
                                   QStringLiteral("All files (*)")}));
    QCOMPARE(fieldTexts(f), translated(text));
    QCOMPARE(SpeechSource, QStringLiteral("TEXT"));
}

void MorseFromSoundTest::droppedFileIsReadWhereverItLands_data()
{
    QTest::addColumn<QString>("target");
    for (const char* name : {"edt1", "edt4", "lbl2", "btn8", "pnl7", "Form1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void MorseFromSoundTest::droppedFileIsReadWhereverItLands()
{
    QFETCH(QString, target);
    const QString file = path(QStringLiteral("dropped.wav"));
    if (!QFile::exists(file))
        writeSound(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, keyed("73 de k", {18}, 8000));
    FormUnderTest f = makeForm();
    QWidget* onto =
        target == QLatin1String("Form1") ? f.form.get() : f->findChild<QWidget*>(target);
    QVERIFY(onto);
    const std::unique_ptr<QMimeData> data(fileDrag(file));
    QVERIFY(drop(onto, data.get()));
    // Read once the drop has ended.
    QCOMPARE(fieldTexts(f), (QStringList{{}, {}, {}, {}}));
    QTRY_COMPARE(fieldTexts(f), translated(QStringLiteral("73 de k")));
}

void MorseFromSoundTest::droppedTextStaysText()
{
    // Text dropped on a field goes into it as before, a file's address written as text included.
    FormUnderTest f = makeForm();
    QMimeData data;
    data.setText(QStringLiteral("file:///tmp/Sos.wav"));
    QVERIFY(drop(f.edt(1), &data));
    QCOMPARE(f.edt(1)->text(), QStringLiteral("file:///tmp/sos.wav"));
    QTest::qWait(50);
    QCOMPARE(f.edt(4)->text(), QString());
}

void MorseFromSoundTest::unreadableSoundShowsTheErrorBox_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    const QString notes = path(QStringLiteral("notes.txt"));
    QFile text(notes);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a sound at all\n");
    text.close();
    QFile(path(QStringLiteral("empty.wav"))).open(QIODevice::WriteOnly);
    QDir(m_folder.path()).mkdir(QStringLiteral("a folder"));
    writeSound(path(QStringLiteral("quiet.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
               std::vector<float>(8000 * 5, 0.0f));

    const auto cannotRead = [](const QString& file, const char* why) {
        return QStringLiteral("Cannot read \"%1\": %2").arg(file, QString::fromLatin1(why));
    };
    // The error box adds no full stop after a closing bracket.
    QTest::newRow("not a sound file")
        << notes << cannotRead(notes, "not a sound file (WAV, FLAC, Ogg Vorbis or MP3)");
    QTest::newRow("empty") << path(QStringLiteral("empty.wav"))
                           << cannotRead(path(QStringLiteral("empty.wav")), "the file is empty.");
    QTest::newRow("folder") << path(QStringLiteral("a folder"))
                            << cannotRead(path(QStringLiteral("a folder")), "it is a folder.");
    QTest::newRow("gone") << path(QStringLiteral("gone.wav"))
                          << cannotRead(path(QStringLiteral("gone.wav")), "no such file.");
    QTest::newRow("no Morse in it")
        << path(QStringLiteral("quiet.wav")) << QStringLiteral("No Morse code was heard.");
}

void MorseFromSoundTest::unreadableSoundShowsTheErrorBox()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    FormUnderTest f = makeForm();
    f.edt(1)->setText(QStringLiteral("kept"));
    f.run("btn1Click");
    const QStringList before = fieldTexts(f);

    MessageBoxCatcher boxes;
    const std::unique_ptr<QMimeData> data(fileDrag(file));
    QVERIFY(drop(f.edt(4), data.get()));
    QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Lexovo Toy 1.0"));
    QCOMPARE(boxes.seen[0].text, message);
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(fieldTexts(f), before);
}

void MorseFromSoundTest::longFileShowsProgressAndCancelLeavesTheFields()
{
    // Twenty minutes of Morse and two seconds of quiet around it: the dialog shows how far the
    // reading has come, the window is served meanwhile, and Cancel stops the reading and leaves the
    // fields as they were.
    const QString file = path(QStringLiteral("long.wav"));
    {
        std::string text;
        for (int i = 0; i < 240; ++i)
            text += "paris ";
        writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, keyed(text, {12}, 8000));
    }
    FormUnderTest f = makeForm(std::make_unique<SlowHearing>());
    f.edt(1)->setText(QStringLiteral("kept"));
    f.run("btn1Click");
    const QStringList before = fieldTexts(f);

    // The window's thread: how long it went at most without serving its timers.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this,
            [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    MessageBoxCatcher boxes;
    QString title;
    QStringList labels;
    QList<int> values;
    QElapsedTimer sinceCancel;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* dialog = shownDialog<QProgressDialog>();
        if (!dialog || sinceCancel.isValid())
            return;
        title = dialog->windowTitle();
        labels << dialog->labelText();
        values << dialog->value();
        if (values.size() == 5) {
            sinceCancel.start();
            dialog->findChild<QPushButton*>()->click();
        }
    });
    watch.start(150);
    const std::unique_ptr<QMimeData> data(fileDrag(file));
    sinceTick.start();
    tick.start(20);
    QVERIFY(drop(f.edt(4), data.get()));
    QTRY_VERIFY_WITH_TIMEOUT(sinceCancel.isValid(), 30000);
    // Back from the command: the drop's reading has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!shownDialog<QProgressDialog>(), 5000);
    const qint64 ended = sinceCancel.elapsed();
    tick.stop();

    QCOMPARE(title, QStringLiteral("Decode Morse from a sound file"));
    QVERIFY2(labels.first().startsWith(QStringLiteral("Reading long.wav: ")),
             qPrintable(labels.first()));
    QVERIFY2(labels.first().endsWith(QStringLiteral(" of 20:02")), qPrintable(labels.first()));
    QVERIFY2(values.last() > values.first(), qPrintable(QString::number(values.last())));
    QVERIFY2(values.last() < 1000, "the whole file was read before Cancel");
    QVERIFY2(ended < 5000, "Cancel did not stop the reading");
    QVERIFY2(longestGap < 1000,
             qPrintable(QStringLiteral("the window went %1 ms unserved").arg(longestGap)));
    QCOMPARE(boxes.seen.size(), std::size_t(0));
    QCOMPARE(fieldTexts(f), before);
}

void MorseFromSoundTest::listeningShowsWhatItHearsAndStopWritesIt()
{
    FormUnderTest f = makeForm();
    QString heard, found, title;
    int loudest = 0;
    bool stoppedAfterStop = false;
    QStringList names;
    WhenShown<lexovo::ListenDialog> listen([&](lexovo::ListenDialog* dialog) {
        title = dialog->windowTitle();
        for (const char* name :
             {"heardText", "soundFound", "inputLevel", "stopButton", "cancelButton"})
            names << dialog->findChild<QWidget*>(QString::fromLatin1(name))->accessibleName();
        auto* level = dialog->findChild<QProgressBar*>(QStringLiteral("inputLevel"));
        std::vector<float> sound = keyed("sos", {20}, f.microphone->sampleRate);
        // Quiet after the sound, as the microphone goes on giving it.
        sound.resize(sound.size() + std::size_t(f.microphone->sampleRate) * 2, 0.0f);
        const std::size_t block = std::size_t(f.microphone->sampleRate / 100);
        for (std::size_t at = 0; at < sound.size(); at += block) {
            f.microphone->deliver(std::span(sound).subspan(at, std::min(block, sound.size() - at)));
            loudest = std::max(loudest, level->value());
        }
        heard = dialog->findChild<QLabel*>(QStringLiteral("heardText"))->text();
        found = dialog->findChild<QLabel*>(QStringLiteral("soundFound"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
        stoppedAfterStop = !f.microphone->recording;
    });
    chooseFromMorseMenu(f, "listenToMicrophoneAction");

    QVERIFY(listen.done);
    QCOMPARE(title, QStringLiteral("Listen to the microphone"));
    QCOMPARE(names, (QStringList{QStringLiteral("Text heard"), QStringLiteral("Tone and speed"),
                                 QStringLiteral("Input level"), QStringLiteral("Stop"),
                                 QStringLiteral("Cancel")}));
    QCOMPARE(heard, QStringLiteral("sos"));
    QVERIFY2(QRegularExpression(QStringLiteral("^A tone at (69.|70.) Hz, (19|20|21) WPM$"))
                 .match(found)
                 .hasMatch(),
             qPrintable(found));
    // The tone at -12 dBFS, on a meter of 60 dB.
    QVERIFY2(loudest >= 75 && loudest <= 85, qPrintable(QString::number(loudest)));
    QVERIFY(!stoppedAfterStop || !f.microphone->recording);
    QVERIFY(!f.microphone->recording);
    QCOMPARE(f.microphone->starts, 1);
    QCOMPARE(fieldTexts(f), translated(QStringLiteral("sos")));
}

void MorseFromSoundTest::listeningCancelledLeavesTheFields()
{
    FormUnderTest f = makeForm();
    f.edt(1)->setText(QStringLiteral("kept"));
    f.run("btn1Click");
    const QStringList before = fieldTexts(f);
    QString heard;
    WhenShown<lexovo::ListenDialog> listen([&](lexovo::ListenDialog* dialog) {
        std::vector<float> sound = keyed("sos", {20}, f.microphone->sampleRate);
        sound.resize(sound.size() + std::size_t(f.microphone->sampleRate) * 2, 0.0f);
        speakInto(*f.microphone, sound);
        heard = dialog->findChild<QLabel*>(QStringLiteral("heardText"))->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    chooseFromMorseMenu(f, "listenToMicrophoneAction");
    QVERIFY(listen.done);
    QCOMPARE(heard, QStringLiteral("sos"));
    QVERIFY(!f.microphone->recording);
    QCOMPARE(fieldTexts(f), before);
}

void MorseFromSoundTest::listeningFailuresShowTheErrorBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("no device") << QStringLiteral("start")
                               << lexovo::withFullStop(lexovo::kNoAudioDevice);
    QTest::newRow("device gone") << QStringLiteral("under way")
                                 << lexovo::withFullStop(lexovo::kNoAudioDevice);
    QTest::newRow("nothing heard")
        << QStringLiteral("quiet") << QStringLiteral("No Morse code was heard.");
}

void MorseFromSoundTest::listeningFailuresShowTheErrorBox()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    FormUnderTest f = makeForm();
    f.edt(1)->setText(QStringLiteral("kept"));
    f.run("btn1Click");
    const QStringList before = fieldTexts(f);
    if (how == QLatin1String("start"))
        f.microphone->failWith = lexovo::kNoAudioDevice;

    bool shown = false;
    WhenShown<lexovo::ListenDialog> listen([&](lexovo::ListenDialog* dialog) {
        shown = true;
        speakInto(*f.microphone, std::vector<float>(std::size_t(f.microphone->sampleRate), 0.0f));
        if (how == QLatin1String("under way"))
            f.microphone->fail(lexovo::kNoAudioDevice);
        else
            dialog->findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
    });
    MessageBoxCatcher boxes;
    chooseFromMorseMenu(f, "listenToMicrophoneAction");

    QCOMPARE(shown, how != QLatin1String("start"));
    QCOMPARE(boxes.seen.size(), std::size_t(1));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Lexovo Toy 1.0"));
    QCOMPARE(boxes.seen[0].text, message);
    QVERIFY(!f.microphone->recording);
    QCOMPARE(fieldTexts(f), before);
}

// The window and its dialogs on the rigs' X server, as the user meets them: the file dialog, the
// drops, and the modal dialogs over the window.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs(qEnvironmentVariableIsSet("LEXOVO_TEST_RIGS")
                       ? "FAIL: DISPLAY is not set\n"
                       : "SKIP: no X server (run under scripts/with-test-rigs.sh)\n",
                   stderr);
        return qEnvironmentVariableIsSet("LEXOVO_TEST_RIGS") ? 1 : 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    MorseFromSoundTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "MorseFromSoundTest.moc"
