// The application around the window: the error box for failures that escape a command, the
// visual style and its missing-style path, and the look of the image buttons and fields.
#include "Application.h"
#include "Failure.h"
#include "FormFixture.h"
#include "ProgramFacts.h"
#include "WindowLook.h"

#include <QStyle>
#include <QTest>

using lexovo::test::FormUnderTest;
using lexovo::test::makeForm;
using lexovo::test::MessageBoxCatcher;

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

void standardLook()
{
    qApp->setStyleSheet(QString());
    QApplication::setStyle(q("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

int brightness(QRgb c)
{
    return qRed(c) + qGreen(c) + qBlue(c);
}

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

int pixelsOfColour(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { standardLook(); }

    void errorBoxText_data();
    void errorBoxText();
    void failureInCommandShowsErrorBox_data();
    void failureInCommandShowsErrorBox();
    void failureToldLaterByTheVoiceShowsErrorBox();

    void missingStyle();
    void styleFoundByNameIgnoringCase();
    void registeredStyleComesFirst();

    void buttonFace();
    void selectionVisibilityWithoutFocus_data();
    void selectionVisibilityWithoutFocus();
    void windowFontIsTahomaWhereInstalled();
    void controlsShowTheWindowFont_data();
    void controlsShowTheWindowFont();
    void picturesRenderedBeforehand_data();
    void picturesRenderedBeforehand();
};

void ApplicationTest::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File access denied"
                            << "File access denied.";
    QTest::newRow("digit") << "I/O error 32"
                           << "I/O error 32.";
    QTest::newRow("slash sorts after the stop") << "a/"
                                                << "a/.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation mark sorts before") << "a!"
                                                   << "a!";
    QTest::newRow("comma sorts before") << "a,"
                                        << "a,";
    QTest::newRow("closing parenthesis sorts before") << "(x)"
                                                      << "(x)";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("non-ASCII letter") << "échec"
                                      << "échec.";
}

void ApplicationTest::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(lexovo::Application::errorBoxText(message), shown);
}

void ApplicationTest::failureInCommandShowsErrorBox_data()
{
    QTest::addColumn<bool>("fromKeyboard");
    QTest::newRow("mouse click") << false;
    QTest::newRow("space on the focused button") << true;
}

void ApplicationTest::failureInCommandShowsErrorBox()
{
    QFETCH(bool, fromKeyboard);
    FormUnderTest f = makeForm();
    f.clipboard->failWith = q("Cannot open clipboard: Access is denied");
    f.edt(1)->setText(q("sos"));
    QVERIFY(lexovo::test::showActive(*f.form));

    {
        MessageBoxCatcher catcher;
        if (fromKeyboard) {
            f.btn(12)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(f.btn(12), Qt::Key_Space);
        } else {
            QTest::mouseClick(f.btn(12), Qt::LeftButton);
        }
        QCOMPARE(catcher.seen.size(), std::size_t(1));
        const auto& box = catcher.seen.front();
        QCOMPARE(box.title, q("Lexovo Toy 1.0"));
        QCOMPARE(box.text, q("Cannot open clipboard: Access is denied."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    }

    // The command was abandoned; the window goes on working.
    QVERIFY(f->isVisible());
    QVERIFY(!f.btn(12)->isDown());
    f.clipboard->failWith.reset();
    f.edt(1)->setFocus(Qt::MouseFocusReason);
    f.edt(1)->end(false);
    QTest::keyClicks(f.edt(1), q(" x"));
    QCOMPARE(f.edt(1)->text(), q("sos x"));
    QTest::mouseClick(f.btn(12), Qt::LeftButton);
    QCOMPARE(f.clipboard->texts, QStringList{q("sos x")});
    QTest::mouseClick(f.btn(1), Qt::LeftButton);
    QCOMPARE(f.edt(2)->text(), q("sierra oscar sierra | xray "));
}

// A speak command returns before its speech is under way; what the voice finds wrong after that
// (the sound server never started the stream) reaches the same error box.
void ApplicationTest::failureToldLaterByTheVoiceShowsErrorBox()
{
    FormUnderTest f = makeForm();
    f.edt(1)->setText(q("sos"));
    QVERIFY(lexovo::test::showActive(*f.form));
    QTest::mouseClick(f.btn(7), Qt::LeftButton);
    QCOMPARE(f.voice->calls.size(), std::size_t(2));

    MessageBoxCatcher catcher;
    Q_EMIT f.voice->failed(lexovo::kNoAudioDevice);
    QTRY_COMPARE(catcher.seen.size(), std::size_t(1));
    const auto& box = catcher.seen.front();
    QCOMPARE(box.title, q("Lexovo Toy 1.0"));
    QCOMPARE(box.text, lexovo::withFullStop(lexovo::kNoAudioDevice));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(f->isVisible());
}

void ApplicationTest::missingStyle()
{
    bool applied = true;
    {
        MessageBoxCatcher catcher;
        applied = lexovo::applyVisualStyle(q("Sapphire Kamri"), q(":/no-styles-here"));
        QCOMPARE(catcher.seen.size(), std::size_t(1));
        const auto& box = catcher.seen.front();
        QCOMPARE(box.text, q("Style 'Sapphire Kamri' not found"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Close});
    }
    QVERIFY(!applied);
    QCOMPARE(QApplication::style()->name(), q("fusion"));
    QVERIFY(qApp->styleSheet().isEmpty());

    // The window then works in the standard look.
    FormUnderTest f = makeForm();
    QVERIFY(lexovo::test::showActive(*f.form));
    QTest::keyClicks(f.edt(1), q("ab"));
    QTest::mouseClick(f.btn(1), Qt::LeftButton);
    QCOMPARE(f.edt(2)->text(), q("alpha bravo "));
}

void ApplicationTest::styleFoundByNameIgnoringCase()
{
    MessageBoxCatcher catcher;
    QVERIFY(lexovo::applyVisualStyle(q("SAPPHIRE kamri")));
    QVERIFY(catcher.seen.empty());
    QVERIFY(qApp->styleSheet().contains(q("QToolTip")));
    // The palette comes with the sheet: pale blue-grey window, sapphire selection.
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xd5, 0xdd, 0xe7));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0x1d, 0x4c, 0x8c));
}

void ApplicationTest::registeredStyleComesFirst()
{
    MessageBoxCatcher catcher;
    QApplication::setStyle(q("Windows"));
    QVERIFY(lexovo::applyVisualStyle(q("FUSION"), q(":/no-styles-here")));
    QVERIFY(catcher.seen.empty());
    QCOMPARE(QApplication::style()->name(), q("fusion"));
}

void ApplicationTest::buttonFace()
{
    FormUnderTest f = makeForm();
    QVERIFY(lexovo::test::showActive(*f.form));
    f.edt(1)->setFocus();
    const QImage face = f.btn(17)->grab().toImage();
    const int h = face.height();
    const int mid = h / 2;
    const int x = 3; // left of the picture

    QVERIFY(distance(face.pixel(x, 2), TcyBitBtn::FromColor) <= 12);
    QVERIFY(distance(face.pixel(x, h - 2), TcyBitBtn::ToColor) <= 12);
    QVERIFY2(distance(face.pixel(x, mid - 1), face.pixel(x, mid)) >= 15, "a step at mid-height");
    QVERIFY(distance(face.pixel(x, 4), face.pixel(x, 5)) <= 4);
    QVERIFY(brightness(face.pixel(x, 2)) > brightness(face.pixel(x, h - 2)));
    QVERIFY2(brightness(face.pixel(x, 1)) > brightness(face.pixel(x, 2)), "a light bevel on top");
    QVERIFY2(brightness(face.pixel(0, mid + 2)) < brightness(face.pixel(1, mid + 2)),
             "a darker outline");
    // The picture sits in the middle.
    QVERIFY(distance(face.pixel(16, 16), face.pixel(x, 16)) > 20);

    const QImage disabled = f.btn(1)->grab().toImage();
    QVERIFY2(brightness(disabled.pixel(x, 2)) > brightness(face.pixel(x, 2)) + 60,
             "disabled is lighter");

    // The dotted focus rectangle.
    auto dotsOnColumn = [](const QImage& image, int column) {
        int light = 0;
        for (int y = 4; y < image.height() - 4; ++y)
            light += brightness(image.pixel(column, y)) > 600;
        return light;
    };
    QCOMPARE(dotsOnColumn(face, 3), 0);
    f.btn(17)->setFocus(Qt::TabFocusReason);
    const QImage focused = f.btn(17)->grab().toImage();
    QVERIFY(dotsOnColumn(focused, 3) >= 5);
    QVERIFY(dotsOnColumn(focused, 3) < h - 8);
}

void ApplicationTest::selectionVisibilityWithoutFocus_data()
{
    QTest::addColumn<bool>("styled");
    QTest::newRow("standard look") << false;
    QTest::newRow("Sapphire Kamri") << true;
}

void ApplicationTest::selectionVisibilityWithoutFocus()
{
    QFETCH(bool, styled);
    if (styled)
        QVERIFY(lexovo::applyVisualStyle(q("Sapphire Kamri")));
    const QRgb highlight =
        QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();

    FormUnderTest f = makeForm();
    f.edt(2)->setText(q("mmmm mmmm"));
    f.edt(4)->setText(q("---- ----"));
    QVERIFY(lexovo::test::showActive(*f.form));
    f.btn(17)->setFocus();
    f.edt(2)->setSelection(0, 4);
    f.edt(4)->setSelection(0, 4);

    QVERIFY2(pixelsOfColour(f.edt(2)->grab().toImage(), highlight) > 20,
             "edt2 shows its selection");
    QCOMPARE(pixelsOfColour(f.edt(4)->grab().toImage(), highlight), 0);

    f.edt(4)->setFocus(Qt::MouseFocusReason);
    f.edt(4)->setSelection(0, 4);
    QVERIFY2(pixelsOfColour(f.edt(4)->grab().toImage(), highlight) > 20,
             "edt4 shows it with focus");
    // Hidden again once the focus has left, whenever the program selects.
    f.btn(17)->setFocus();
    f.edt(4)->setSelection(0, 4);
    QCOMPARE(f.edt(4)->selectedText(), q("----"));
    QCOMPARE(pixelsOfColour(f.edt(4)->grab().toImage(), highlight), 0);
}

void ApplicationTest::windowFontIsTahomaWhereInstalled()
{
    const QFont font = lexovo::windowFont();
    QCOMPARE(font.pixelSize(), 11);
    if (!QFile::exists(q("/usr/share/wine/fonts/tahoma.ttf")))
        QSKIP("fonts-wine is not installed; the window uses the sans font");
    QCOMPARE(QFontInfo(font).family(), q("Tahoma"));
    QFont bold = font;
    bold.setBold(true);
    QVERIFY(QFontInfo(bold).bold());
}

// The labels and fields are drawn in the window's font in every look, the Morse field in its bold.
void ApplicationTest::controlsShowTheWindowFont_data()
{
    QTest::addColumn<bool>("styled");
    QTest::newRow("standard look") << false;
    QTest::newRow("Sapphire Kamri") << true;
}

void ApplicationTest::controlsShowTheWindowFont()
{
    QFETCH(bool, styled);
    if (styled)
        QVERIFY(lexovo::applyVisualStyle(q("Sapphire Kamri")));
    FormUnderTest f = makeForm();
    QVERIFY(lexovo::test::showActive(*f.form));
    const QFontInfo window(f->font());
    for (const TForm1::Row row :
         {TForm1::Row::text, TForm1::Row::nato, TForm1::Row::western, TForm1::Row::morse}) {
        const TForm1::RowWidgets widgets = f->row(row);
        for (const QWidget* control : {static_cast<const QWidget*>(widgets.label),
                                       static_cast<const QWidget*>(widgets.field)}) {
            const QFontInfo shown(control->font());
            QCOMPARE(shown.family(), window.family());
            QCOMPARE(shown.pixelSize(), 11);
            QCOMPARE(shown.bold(), control == f.edt(4));
        }
    }
}

// The buttons' pictures and the program icon are rendered at build time for the usual screen
// scales; each must be there and show exactly what its drawing shows at that size.
void ApplicationTest::picturesRenderedBeforehand_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("side");
    const char* const pictures[] = {"eye",         "loudspeaker", "written-page", "clipboard",
                                    "information", "blank-page",  "exit-door"};
    for (const char* picture : pictures) {
        for (const int side : {16, 20, 24, 32}) // the 16-pixel picture at 1, 1.25, 1.5 and 2
            QTest::addRow("%s %d", picture, side) << q(picture) << side;
    }
    // The icon's sizes 16, 24, 32 and 48 at the same scales.
    for (const int side : {16, 20, 24, 30, 32, 36, 40, 48, 60, 64, 72, 96})
        QTest::addRow("lexovo-toy %d", side) << q("lexovo-toy") << side;
}

void ApplicationTest::picturesRenderedBeforehand()
{
    QFETCH(QString, picture);
    QFETCH(int, side);
    QVERIFY(QFile::exists(q(":/pictures/%1/%2").arg(picture).arg(side)));
    const QString drawing = q(":/icons/%1.svg").arg(picture);
    const QImage rendered = lexovo::resourcePicture(drawing, side)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = QIcon(drawing)
                             .pixmap(QSize(side, side), 1.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(rendered.size(), QSize(side, side));
    QCOMPARE(rendered, drawn);
}

int main(int argc, char* argv[])
{
    lexovo::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
