#include "mapdrawcursors.h"

#include <QPainter>
#include <QPainterPath>

namespace korvis::map {

namespace {

constexpr int CursorSize = 32;

/// A magnifying glass with a plus or a minus in its lens; the hot spot is the lens centre.
QPixmap magnifier(bool plus)
{
    QPixmap pixmap(CursorSize, CursorSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(12, 12);
    // Handle first, so the lens rim lies over its end.
    p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(29, 29));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(centre, 9, 9);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
    if (plus)
        p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
    return pixmap;
}

/// An open hand with four fingers and a thumb; the hot spot is the palm.
QPixmap hand()
{
    QPixmap pixmap(CursorSize, CursorSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(8, 14, 16, 14), 5, 5); // palm
    const double fingerX[] = {8, 12, 16, 20};
    const double fingerTop[] = {7, 4, 4, 7};
    for (int i = 0; i < 4; ++i)
        path.addRoundedRect(QRectF(fingerX[i], fingerTop[i], 4, 16 - fingerTop[i] + 2), 2, 2);
    QTransform thumb;
    thumb.translate(6, 21);
    thumb.rotate(-40);
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(QRectF(-2, -8, 4, 10), 2, 2);
    path.addPath(thumb.map(thumbPath));
    path = path.simplified();
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    p.drawPath(path);
    return pixmap;
}

} // namespace

QPixmap mapPointerPixmap(int code)
{
    switch (code) {
    case PointerZoomIn:
        return magnifier(true);
    case PointerZoomOut:
        return magnifier(false);
    case PointerPan:
        return hand();
    default:
        return {};
    }
}

QCursor mapPointerCursor(int code)
{
    switch (code) {
    case PointerCross:
        return QCursor(Qt::CrossCursor);
    case PointerHourglass:
        return QCursor(Qt::WaitCursor);
    case PointerZoomIn:
    case PointerZoomOut:
        return QCursor(mapPointerPixmap(code), 12, 12);
    case PointerPan:
        return QCursor(mapPointerPixmap(code), 16, 18);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace korvis::map
