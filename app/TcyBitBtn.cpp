#include "TcyBitBtn.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>

#include "WindowLook.h"

namespace {

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

constexpr int kPictureSize = 16;

} // namespace

TcyBitBtn::TcyBitBtn(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TcyBitBtn::setHint(const QString& hint)
{
    setToolTip(hint);
    setAccessibleName(hint);
}

void TcyBitBtn::setPicture(const QString& svgPath)
{
    m_picturePath = svgPath;
    m_picture = QPixmap();
    update();
}

QPixmap TcyBitBtn::pictureFor(qreal devicePixelRatio) const
{
    if (m_picturePath.isEmpty())
        return {};
    if (!m_picture.isNull() && m_picture.devicePixelRatio() == devicePixelRatio)
        return m_picture;
    // Several buttons show the same picture: each is made once per pixel ratio and shared.
    const QString key = QStringLiteral("TcyBitBtn:%1@%2").arg(m_picturePath).arg(devicePixelRatio);
    if (!QPixmapCache::find(key, &m_picture)) {
        m_picture = lexovo::resourcePicture(m_picturePath, qRound(kPictureSize * devicePixelRatio));
        m_picture.setDevicePixelRatio(devicePixelRatio);
        QPixmapCache::insert(key, m_picture);
    }
    return m_picture;
}

void TcyBitBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect face = rect();
    const int w = face.width();
    const int h = face.height();

    QColor from = QColor::fromRgb(FromColor);
    QColor to = QColor::fromRgb(ToColor);
    if (!isEnabled()) {
        from = mix(from, Qt::white, 0.45);
        to = mix(to, Qt::white, 0.45);
    } else if (isDown()) {
        from = from.darker(118);
        to = to.darker(112);
    } else if (underMouse()) {
        from = from.lighter(120);
        to = to.lighter(135);
    }

    // Two halves, each its own gradient, so the colour steps at mid-height: the glossy look.
    const int mid = h / 2;
    QLinearGradient upper(0, 0, 0, mid);
    upper.setColorAt(0, from);
    upper.setColorAt(1, mix(from, to, 0.45));
    painter.fillRect(QRect(0, 0, w, mid), upper);
    QLinearGradient lower(0, mid, 0, h);
    lower.setColorAt(0, mix(from, to, 0.72));
    lower.setColorAt(1, to);
    painter.fillRect(QRect(0, mid, w, h - mid), lower);

    // A light bevel along the top edge, inside a thin darker outline.
    painter.setPen(from.lighter(145));
    painter.drawLine(1, 1, w - 2, 1);
    painter.setPen(to.darker(150));
    painter.drawRect(face.adjusted(0, 0, -1, -1));

    const QPixmap picture = pictureFor(devicePixelRatioF());
    if (!picture.isNull())
        painter.drawPixmap((w - kPictureSize) / 2, (h - kPictureSize) / 2, picture);

    if (hasFocus()) {
        QPen dotted(QColor(255, 255, 255, 210), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(face.adjusted(3, 3, -4, -4));
    }
}

void TcyBitBtn::keyPressEvent(QKeyEvent* event)
{
    // Enter on a focused button presses it, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TcyBitBtn::enterEvent(QEnterEvent* event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void TcyBitBtn::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}
