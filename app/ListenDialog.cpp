#include "ListenDialog.h"

#include "Failure.h"
#include "ReadableLabel.h"
#include "Translation.h"
#include "Utf16View.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lexovo {

namespace {

// The listener brings any rate down to about 8 kHz; twice that keeps the window's highest tone
// well inside and costs the sound server's resampler little.
constexpr int kSampleRate = 16000;
// The level meter spans the last 60 dB below full scale; it falls back slowly, as meters do.
constexpr double kMeterRangeDb = 60;
constexpr float kMeterFallback = 0.8f;
// The text shown is the end of what was heard, as much as fits a few lines.
constexpr qsizetype kShownCharacters = 240;
constexpr int kTextWidth = 360;

int meterValue(float peak)
{
    if (peak <= 0)
        return 0;
    const double db = 20 * std::log10(double(peak));
    return int(std::lround(std::clamp(100 * (1 + db / kMeterRangeDb), 0.0, 100.0)));
}

} // namespace

ListenDialog::ListenDialog(SoundInput& microphone, MorseHearing& hearing, QWidget* window)
    : QDialog(window), m_microphone(microphone), m_hearing(hearing)
{
    setObjectName(QStringLiteral("listenDialog"));
    setWindowTitle(QStringLiteral("Listen to the microphone"));
    setAccessibleName(windowTitle());
    setAccessibleDescription(
        QStringLiteral("Morse code heard from the microphone, shown as text as it is recognised"));
    setModal(true);

    m_text = new ReadableLabel(this);
    m_text->setObjectName(QStringLiteral("heardText"));
    m_text->setWordWrap(true);
    m_text->setFixedWidth(kTextWidth);
    m_text->setMinimumHeight(3 * fontMetrics().lineSpacing());
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setAccessibleName(QStringLiteral("Text heard"));
    m_text->setAccessibleDescription(QStringLiteral("The text recognised so far"));

    m_found = new ReadableLabel(this);
    m_found->setObjectName(QStringLiteral("soundFound"));
    m_found->setAccessibleName(QStringLiteral("Tone and speed"));
    m_found->setAccessibleDescription(QStringLiteral("The pitch and speed of the Morse heard"));

    m_level = new QProgressBar(this);
    m_level->setObjectName(QStringLiteral("inputLevel"));
    m_level->setRange(0, 100);
    m_level->setValue(0);
    m_level->setTextVisible(false);
    m_level->setAccessibleName(QStringLiteral("Input level"));
    m_level->setAccessibleDescription(QStringLiteral("How loud the sound from the microphone is"));

    auto* buttons = new QDialogButtonBox(this);
    m_stop = buttons->addButton(QStringLiteral("Stop"), QDialogButtonBox::AcceptRole);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setAccessibleName(QStringLiteral("Stop"));
    m_stop->setAccessibleDescription(QStringLiteral(
        "Stop listening and write the Morse heard into the Morse field, then translate it"));
    m_stop->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setAccessibleDescription(
        QStringLiteral("Stop listening and leave the fields as they were"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Heard:"), m_text);
    form->addRow(QStringLiteral("Found:"), m_found);
    form->addRow(QStringLiteral("Level:"), m_level);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    showFound({});
}

ListenDialog::~ListenDialog()
{
    m_microphone.stop();
}

std::optional<QString> ListenDialog::listen()
{
    m_listener = m_hearing.listen(kSampleRate);
    m_microphone.start(
        kSampleRate, [this](std::span<const float> samples) { hear(samples); },
        [this](const QString& message) {
            m_failure = message;
            reject();
        });
    const int result = exec();
    m_microphone.stop();
    if (m_failure)
        throw Failure(*m_failure);
    if (result != QDialog::Accepted)
        return std::nullopt;
    m_listener->finish();
    m_morse += m_listener->takeMorse();
    return m_morse;
}

void ListenDialog::hear(std::span<const float> samples)
{
    float peak = 0;
    for (const float s : samples)
        peak = std::max(peak, std::abs(s));
    m_shownLevel = std::max(peak, m_shownLevel * kMeterFallback);
    m_level->setValue(meterValue(m_shownLevel));

    m_listener->feed(samples);
    const QString piece = m_listener->takeMorse();
    if (!piece.isEmpty()) {
        m_morse += piece;
        QString text = QString::fromStdU16String(decodeMorse(utf16View(m_morse)));
        if (text.size() > kShownCharacters)
            text = QStringLiteral("…") + text.right(kShownCharacters);
        m_text->setText(text);
    }
    showFound(m_listener->heard());
}

void ListenDialog::showFound(const HeardSound& heard)
{
    const auto round = [](double value) { return QString::number(std::lround(value)); };
    QString found;
    if (heard.windowTones) {
        found = QStringLiteral("The window's tones: dot %1 Hz, dash %2 Hz")
                    .arg(round(heard.pitchHz), round(heard.dashPitchHz));
    } else if (heard.pitchHz <= 0) {
        found = QStringLiteral("Listening for a Morse tone…");
    } else if (heard.wpm <= 0) {
        found = QStringLiteral("A tone at %1 Hz").arg(round(heard.pitchHz));
    } else if (std::lround(heard.overallWpm) < std::lround(heard.wpm)) {
        found = QStringLiteral("A tone at %1 Hz, letters at %2 WPM, %3 WPM with the gaps")
                    .arg(round(heard.pitchHz), round(heard.wpm), round(heard.overallWpm));
    } else {
        found =
            QStringLiteral("A tone at %1 Hz, %2 WPM").arg(round(heard.pitchHz), round(heard.wpm));
    }
    m_found->setText(found);
}

} // namespace lexovo
