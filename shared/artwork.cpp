/*
 * Paints the program's artwork with QPainter and saves it as PNG files: the splash, logo and
 * window icon (all three share the emblem painter), toolbar images chosen by key string, and one
 * legend sample per layer row. writeArtwork creates the target folder, writes every picture and
 * pointer image, renders each diagram window and finishes with a CSV listing every diagram button.
 * The drawing uses no randomness apart from the fixed-seed Scatter sequence, so each run paints
 * the same pixels. Unknown toolbar keys and out-of-range legend indexes produce null images, which
 * writePng rejects with an exception.
 */
#include "shared/artwork.h"

#include "shared/diagramart.h"
#include "shared/layersymbol.h"

#include "platform/map/mapdraw.h"
#include "platform/map/mapdrawcursors.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <stdexcept>

namespace korvis::shared {

namespace {

// The palette of the system's artwork.
const QColor kTealDark(14, 79, 95);
const QColor kTeal(27, 111, 115);
const QColor kLeafGreen(111, 175, 98);
const QColor kWater(64, 142, 196);
const QColor kWaterLight(150, 201, 232);
const QColor kInk(43, 58, 66);

/// A small deterministic sequence for scattering trees and ripples.
class Scatter
{
public:
    // The seed is the whole state, so the same seed always yields the same sequence.
    explicit Scatter(quint32 seed) : mState(seed) {}
    double next()
    {
        // This is a linear congruential step. quint32 arithmetic wraps modulo 2^32.
        mState = mState * 1664525u + 1013904223u;
        // The low 8 bits are dropped and the remaining 24 bits are divided by 2^24, giving a value
        // in [0, 1). For example, a state of 0x01000000 gives 65536 / 16777216 = 0.00390625.
        return double(mState >> 8) / double(1u << 24);
    }

private:
    quint32 mState;
};

/// A smooth ridge line through the given heights, closed down to the bottom edge.
QPainterPath ridge(double left, double right, double bottom, const std::vector<double> &heights)
{
    QPainterPath path;
    const int n = int(heights.size());
    // The heights are spaced evenly from left to right, so at least two are needed. With left 0,
    // right 80 and five heights, the step is 20.
    const double step = (right - left) / (n - 1);
    path.moveTo(left, bottom);
    path.lineTo(left, heights[0]);
    for (int i = 1; i < n; ++i) {
        const double x0 = left + (i - 1) * step;
        const double x1 = left + i * step;
        // The control points sit half a step out at the neighbouring heights, so the curve passes
        // through each height with a horizontal tangent.
        path.cubicTo(x0 + step / 2, heights[i - 1], x1 - step / 2, heights[i], x1, heights[i]);
    }
    // Dropping to the bottom edge and closing makes the path fillable as the land below the ridge.
    // Smaller y values are higher up.
    path.lineTo(right, bottom);
    path.closeSubpath();
    return path;
}

void paintConifer(QPainter &p, double x, double baseY, double height, const QColor &color)
{
    // The crown is 0.42 of the height wide and ends a quarter of the height above the base. For
    // height 20 the crown is 8.4 wide and its base lies at baseY - 5, while the trunk is 0.36 ×
    // 8.4 ≈ 3 wide.
    const double w = height * 0.42;
    QPainterPath tree;
    tree.moveTo(x, baseY - height);
    tree.lineTo(x + w / 2, baseY - height * 0.25);
    tree.lineTo(x + w * 0.18, baseY - height * 0.25);
    tree.lineTo(x + w * 0.18, baseY);
    tree.lineTo(x - w * 0.18, baseY);
    tree.lineTo(x - w * 0.18, baseY - height * 0.25);
    tree.lineTo(x - w / 2, baseY - height * 0.25);
    tree.closeSubpath();
    p.fillPath(tree, color);
}

/// The emblem of the partnership: a disc with the sky, a hill and the river's waves.
void paintEmblem(QPainter &p, const QPointF &centre, double radius)
{
    // The painter state is saved because this function changes the clip, pen and brush. restore
    // puts the caller's state back.
    p.save();
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);

    QLinearGradient sky(centre.x(), centre.y() - radius, centre.x(), centre.y() + radius);
    sky.setColorAt(0.0, QColor(32, 120, 140));
    sky.setColorAt(1.0, kTealDark);
    p.fillPath(disc, sky);
    // Everything painted after this is clipped to the disc, so the hill and waves can run out to
    // ±r without spilling over.
    p.setClipPath(disc);

    const double r = radius;
    const double cx = centre.x();
    const double cy = centre.y();
    // Sun.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(246, 213, 110));
    p.drawEllipse(QPointF(cx + r * 0.36, cy - r * 0.34), r * 0.2, r * 0.2);
    // Hill.
    QPainterPath hill;
    hill.moveTo(cx - r, cy + r * 0.1);
    hill.cubicTo(cx - r * 0.5, cy - r * 0.45, cx - r * 0.05, cy - r * 0.35, cx + r * 0.35, cy + r * 0.05);
    hill.cubicTo(cx + r * 0.6, cy - r * 0.1, cx + r * 0.85, cy - r * 0.05, cx + r, cy + r * 0.05);
    hill.lineTo(cx + r, cy + r);
    hill.lineTo(cx - r, cy + r);
    hill.closeSubpath();
    p.fillPath(hill, kLeafGreen);
    // Three waves of the river.
    for (int i = 0; i < 3; ++i) {
        const double y = cy + r * (0.2 + 0.24 * i);
        QPainterPath wave;
        wave.moveTo(cx - r, y);
        for (int k = 0; k < 4; ++k) {
            // Four half-radius segments span 2r, from cx - r to cx + r.
            const double x0 = cx - r + k * r * 0.5;
            wave.cubicTo(x0 + r * 0.12, y - r * 0.09, x0 + r * 0.37, y + r * 0.09, x0 + r * 0.5, y);
        }
        wave.lineTo(cx + r, cy + r);
        wave.lineTo(cx - r, cy + r);
        wave.closeSubpath();
        p.fillPath(wave, i == 0 ? kWaterLight : (i == 1 ? kWater : QColor(36, 98, 150)));
    }
    // Clipping is turned off before the ring is drawn. The ring radius is reduced by half the pen
    // width so the stroke lies inside the disc. For radius 24 the width is 1.68 and the ring is
    // drawn at radius 23.16.
    p.setClipping(false);
    QPen ring(Qt::white, std::max(1.0, radius * 0.07));
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius - ring.widthF() / 2, radius - ring.widthF() / 2);
    p.restore();
}

// --- Toolbar images -------------------------------------------------------------------------

void drawMagnifier(QPainter &p, const QColor &lens)
{
    p.setPen(QPen(QColor(92, 64, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.2, 10.2), QPointF(14.2, 14.2));
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(lens);
    p.drawEllipse(QPointF(6.5, 6.5), 4.6, 4.6);
}

void drawArrowRight(QPainter &p, bool pointRight)
{
    QPainterPath arrow;
    arrow.moveTo(2.5, 6);
    arrow.lineTo(8.5, 6);
    arrow.lineTo(8.5, 2.5);
    arrow.lineTo(14, 8);
    arrow.lineTo(8.5, 13.5);
    arrow.lineTo(8.5, 10);
    arrow.lineTo(2.5, 10);
    arrow.closeSubpath();
    if (!pointRight) {
        // Maps x to 16 - x, so the tip at x = 14 moves to x = 2 and the arrow points left.
        QTransform mirror(-1, 0, 0, 1, 16, 0);
        arrow = mirror.map(arrow);
    }
    QLinearGradient fill(0, 2, 0, 14);
    fill.setColorAt(0, QColor(122, 196, 104));
    fill.setColorAt(1, QColor(46, 132, 56));
    p.setPen(QPen(QColor(30, 90, 38), 1.0));
    p.setBrush(fill);
    p.drawPath(arrow);
}

// Each key draws its own image. A key not listed here draws nothing and leaves the image
// transparent.
void paintToolbarKey(QPainter &p, const QString &key)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor selectBlue(47, 111, 176);
    if (key == QLatin1String("Points")) {
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(8, 1), QPointF(8, 5));
        p.drawLine(QPointF(8, 11), QPointF(8, 15));
        p.drawLine(QPointF(1, 8), QPointF(5, 8));
        p.drawLine(QPointF(11, 8), QPointF(15, 8));
        p.setPen(QPen(selectBlue.darker(130), 1.0));
        p.setBrush(selectBlue);
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
    } else if (key == QLatin1String("Rectangles")) {
        // Antialiasing is turned off so that rectangle edges and handles fall on whole pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(3, 4, 10, 8), QColor(47, 111, 176, 70));
        QPen pen(selectBlue, 1, Qt::CustomDashLine);
        // Dash and gap lengths are in units of the pen width: 2 on, 1 off.
        pen.setDashPattern({2, 1});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(2, 3, 11, 9));
        p.fillRect(QRect(12, 11, 3, 3), kInk);
    } else if (key == QLatin1String("Lines")) {
        p.setPen(QPen(selectBlue, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF pts[] = {{2, 13}, {6, 5}, {10, 10}, {14, 3}};
        p.drawPolyline(pts, 4);
        // The vertex handles are drawn without antialiasing after the line, snapped to whole
        // pixels by toRect.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (const QPointF &pt : pts)
            p.fillRect(QRectF(pt.x() - 1.5, pt.y() - 1.5, 3, 3).toRect(), kInk);
    } else if (key == QLatin1String("Polygons")) {
        const QPointF pts[] = {{3, 4.5}, {11, 2.5}, {14, 9}, {8.5, 14}, {2, 11}};
        p.setPen(QPen(selectBlue.darker(120), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(47, 111, 176, 90));
        p.drawPolygon(pts, 5);
        p.setRenderHint(QPainter::Antialiasing, false);
        for (const QPointF &pt : pts)
            p.fillRect(QRectF(pt.x() - 1, pt.y() - 1, 2.5, 2.5).toRect(), kInk);
    } else if (key == QLatin1String("ZoomIn") || key == QLatin1String("ZoomOut")) {
        drawMagnifier(p, QColor(226, 241, 251));
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(4.2, 6.5), QPointF(8.8, 6.5));
        if (key == QLatin1String("ZoomIn"))
            p.drawLine(QPointF(6.5, 4.2), QPointF(6.5, 8.8));
    } else if (key == QLatin1String("ZoomGraphic")) {
        drawMagnifier(p, QColor(226, 241, 251));
        const QPointF shape[] = {{4.2, 5.5}, {7.5, 3.6}, {9.2, 7}, {6.5, 9.4}, {4, 8.4}};
        p.setPen(QPen(QColor(20, 110, 40), 0.9));
        p.setBrush(QColor(80, 200, 90));
        p.drawPolygon(shape, 5);
    } else if (key == QLatin1String("Pan")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        QPainterPath cross;
        const double c = 8;
        cross.addRect(QRectF(c - 0.9, 3.5, 1.8, 9));
        cross.addRect(QRectF(3.5, c - 0.9, 9, 1.8));
        // Winding fill keeps the area where the two bars overlap filled. simplified then merges
        // them into one outline, so the centre is painted once.
        cross.setFillRule(Qt::WindingFill);
        p.drawPath(cross.simplified());
        auto head = [&](QPointF tip, QPointF a, QPointF b) {
            const QPointF poly[] = {tip, a, b};
            p.drawPolygon(poly, 3);
        };
        head({8, 0.5}, {5, 4}, {11, 4});
        head({8, 15.5}, {5, 12}, {11, 12});
        head({0.5, 8}, {4, 5}, {4, 11});
        head({15.5, 8}, {12, 5}, {12, 11});
    } else if (key == QLatin1String("FullExtent")) {
        QRadialGradient sea(QPointF(6, 6), 8);
        sea.setColorAt(0, QColor(140, 200, 240));
        sea.setColorAt(1, QColor(40, 110, 180));
        p.setPen(Qt::NoPen);
        p.setBrush(sea);
        p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
        // The clip to the globe is scoped by save/restore, so the outline and grid lines drawn
        // after it are not clipped.
        p.save();
        QPainterPath globe;
        globe.addEllipse(QPointF(8, 8), 6.8, 6.8);
        p.setClipPath(globe);
        p.setBrush(QColor(96, 170, 80));
        QPainterPath land;
        land.moveTo(3, 5);
        land.cubicTo(5, 2, 8, 3, 9, 5);
        land.cubicTo(8, 7, 6, 7, 6, 10);
        land.cubicTo(4, 11, 2, 9, 3, 5);
        land.moveTo(10, 9);
        land.cubicTo(12, 8, 14, 9, 14, 11);
        land.cubicTo(13, 13, 11, 14, 10, 12);
        land.closeSubpath();
        p.drawPath(land);
        p.restore();
        p.setPen(QPen(QColor(25, 70, 120), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
        p.setPen(QPen(QColor(255, 255, 255, 120), 0.7));
        p.drawEllipse(QPointF(8, 8), 3.2, 6.8);
        p.drawLine(QPointF(1.2, 8), QPointF(14.8, 8));
    } else if (key == QLatin1String("ClearSelection")) {
        // This translation and rotation are never undone. The painter belongs to toolbarImage and
        // is discarded once this call returns.
        p.translate(8, 8);
        p.rotate(-40);
        QRectF body(-6.5, -3.2, 13, 6.4);
        QPainterPath eraser;
        eraser.addRoundedRect(body, 1.5, 1.5);
        p.fillPath(eraser, QColor(235, 120, 140));
        p.fillRect(QRectF(-6.5, -3.2, 5, 6.4), QColor(90, 140, 210));
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(eraser);
        p.drawLine(QPointF(-1.5, -3.2), QPointF(-1.5, 3.2));
    } else if (key == QLatin1String("TextQuery")) {
        QPainterPath page;
        page.moveTo(2.5, 1.5);
        page.lineTo(9.5, 1.5);
        page.lineTo(12.5, 4.5);
        page.lineTo(12.5, 14.5);
        page.lineTo(2.5, 14.5);
        page.closeSubpath();
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
        p.setPen(QPen(QColor(120, 130, 140), 1.0));
        // The first line ends at x = 8, which leaves room for the folded corner. The other two
        // lines run to x = 11.
        for (double y : {5.5, 7.5, 9.5})
            p.drawLine(QPointF(4, y), QPointF(y < 6 ? 8 : 11, y));
        // A small lens over the page.
        p.setPen(QPen(QColor(92, 64, 40), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.3, 13.3), QPointF(15, 16));
        p.setPen(QPen(selectBlue.darker(130), 1.2));
        p.setBrush(QColor(200, 228, 250));
        p.drawEllipse(QPointF(10, 11), 3, 3);
    } else if (key == QLatin1String("PrevQuery")) {
        drawArrowRight(p, false);
    } else if (key == QLatin1String("NextQuery")) {
        drawArrowRight(p, true);
    } else if (key == QLatin1String("FeatureBrowser")) {
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1, 1);
        p.fillRect(QRectF(2, 3, 12, 3), selectBlue);
        p.setPen(QPen(QColor(120, 130, 140), 1.0));
        for (double y : {8.5, 10.5, 12.0}) {
            p.drawLine(QPointF(3.5, y), QPointF(6, y));
            p.drawLine(QPointF(7.5, y), QPointF(12.5, y));
        }
    } else if (key == QLatin1String("FlowCharts")) {
        p.setPen(QPen(kInk, 1.0));
        p.drawLine(QPointF(4.5, 6), QPointF(4.5, 9));
        p.drawLine(QPointF(11.5, 6), QPointF(11.5, 9));
        p.drawLine(QPointF(4.5, 9), QPointF(11.5, 9));
        p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
        p.setBrush(kInk);
        const QPointF head[] = {{6, 10.5}, {10, 10.5}, {8, 12.5}};
        p.drawPolygon(head, 3);
        p.setBrush(QColor(250, 214, 140));
        p.drawRect(QRectF(1.5, 1.5, 6, 4.5));
        p.setBrush(QColor(170, 214, 240));
        p.drawRect(QRectF(8.5, 1.5, 6, 4.5));
        p.setBrush(QColor(170, 222, 160));
        p.drawRect(QRectF(4.5, 12, 7, 3.5));
    } else if (key == QLatin1String("PrintMap")) {
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 6));
        p.fillRect(QRectF(5, 2, 6, 5), QColor(170, 222, 160));
        p.setPen(QPen(kWater, 1.2));
        p.drawLine(QPointF(5, 6), QPointF(8, 3.5));
        p.drawLine(QPointF(8, 3.5), QPointF(11, 4));
        QLinearGradient body(0, 6, 0, 13);
        body.setColorAt(0, QColor(200, 205, 210));
        body.setColorAt(1, QColor(130, 136, 142));
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.2, 1.2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.fillRect(QRectF(11.5, 8, 1.5, 1.2), QColor(90, 200, 90));
    }
}

// --- Legend ---------------------------------------------------------------------------------

void writePng(const QImage &image, const QString &path)
{
    // Null images from toolbarImage or legendPicture for unknown keys or indexes end up here and
    // throw, just like a failed save.
    if (image.isNull() || !image.save(path, "PNG"))
        throw std::runtime_error("Cannot write the picture " + path.toStdString());
}

} // namespace

QFont artworkFont(double pixelSize, bool bold)
{
    QFont font;
    // These families are fallbacks tried in order, and the sans-serif style hint covers systems
    // that have none of them.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    // The pixel size is rounded to whole pixels and kept at least 1. For example, 10.5 becomes 11
    // and 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

// --- Splash -----------------------------------------------------------------------------------

QImage splashPicture()
{
    QImage image(kSplashPictureSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const double w = kSplashPictureSize.width();
    // The landscape ends at y = 233 and the text band continues below it to y = 304.
    const double landBottom = 233;

    // Sky.
    QLinearGradient sky(0, 0, 0, 160);
    sky.setColorAt(0.0, QColor(186, 218, 238));
    sky.setColorAt(1.0, QColor(238, 246, 251));
    p.fillRect(QRectF(0, 0, w, landBottom), sky);
    // A few flat clouds.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    for (const QPointF &at : {QPointF(360, 110), QPointF(530, 118), QPointF(470, 104)}) {
        QPainterPath cloud;
        cloud.addEllipse(at + QPointF(-18, 2), 16, 5);
        cloud.addEllipse(at + QPointF(0, -2), 18, 8);
        cloud.addEllipse(at + QPointF(20, 2), 15, 5);
        cloud.setFillRule(Qt::WindingFill);
        // Winding fill keeps the overlap of the three ellipses filled, and simplified turns them
        // into one shape. Without it, the translucent white would look darker where the ellipses
        // overlap.
        p.drawPath(cloud.simplified());
    }

    // Far ranges, forested hills and the valley floor.
    p.fillPath(ridge(250, w, landBottom, {150, 128, 138, 118, 132, 124, 140, 126, 136}), QColor(150, 176, 196));
    p.fillPath(ridge(250, w, landBottom, {165, 150, 160, 146, 158, 150, 162, 152, 160}), QColor(86, 132, 110));
    // Because of the fixed seed the trees land in the same places on every run. Each tree takes
    // three values in x, base, height order, so reordering those calls moves every tree.
    Scatter scatter(20240517u);
    for (int i = 0; i < 70; ++i) {
        const double x = 262 + scatter.next() * (w - 262);
        const double base = 172 + scatter.next() * 14;
        const double height = 10 + scatter.next() * 10;
        paintConifer(p, x, base, height, QColor(38, 88, 62, 220));
    }
    QLinearGradient floor(0, 170, 0, landBottom);
    floor.setColorAt(0, QColor(138, 184, 112));
    floor.setColorAt(1, QColor(104, 156, 88));
    // The valley floor is painted after the trees, so it covers the lower parts of trees whose
    // base lies below the floor line.
    p.fillPath(ridge(250, w, landBottom, {186, 180, 184, 178, 182, 176, 180, 184, 178}), floor);

    // The river winds across the valley floor into a lake.
    QPainterPath river;
    river.moveTo(w + 10, 184);
    river.cubicTo(720, 178, 690, 200, 640, 196);
    river.cubicTo(590, 192, 560, 214, 500, 212);
    river.cubicTo(440, 210, 420, 196, 372, 200);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(52, 118, 170), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The river is stroked twice: first a 7-pixel dark pen, then a 3-pixel light pen along the
    // same path, which leaves a dark edge on each side.
    p.drawPath(river);
    p.setPen(QPen(kWaterLight, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(river);
    QPainterPath lake;
    lake.addEllipse(QPointF(330, 204), 52, 11);
    p.fillPath(lake, QColor(72, 140, 190));
    p.setPen(QPen(QColor(200, 228, 245, 200), 1.2));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(300 + i * 14, 201 + (i % 2) * 5), QPointF(310 + i * 14, 201 + (i % 2) * 5));

    // The map inset: the basin outline, its rivers and lakes on a card.
    const QRectF card(606, 100, 176, 120);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is the card shape moved 3 pixels right and down, and is painted before the card
    // so the card covers all of it except that offset rim.
    p.drawRoundedRect(card.translated(3, 3), 4, 4);
    p.setBrush(QColor(252, 251, 244));
    p.setPen(QPen(QColor(120, 130, 120), 1));
    p.drawRoundedRect(card, 4, 4);
    p.setPen(QPen(QColor(200, 205, 196), 0.8, Qt::DashLine));
    // The dashed lines split the card into quarters across and thirds down, inset 4 pixels from
    // its edges.
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(card.left() + i * card.width() / 4, card.top() + 4),
                   QPointF(card.left() + i * card.width() / 4, card.bottom() - 4));
    for (int i = 1; i < 3; ++i)
        p.drawLine(QPointF(card.left() + 4, card.top() + i * card.height() / 3),
                   QPointF(card.right() - 4, card.top() + i * card.height() / 3));
    const QPointF basin[] = {{624, 150}, {640, 116}, {676, 108}, {712, 118}, {748, 112}, {770, 134},
                             {764, 170}, {740, 204}, {700, 210}, {664, 200}, {636, 186}};
    p.setPen(QPen(QColor(60, 70, 60), 1.2));
    p.setBrush(QColor(214, 232, 196));
    p.drawPolygon(basin, int(std::size(basin)));
    QPainterPath trunk;
    trunk.moveTo(756, 130);
    trunk.cubicTo(730, 150, 722, 140, 700, 160);
    trunk.cubicTo(684, 176, 664, 178, 652, 200);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 100, 170), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(trunk);
    p.setPen(QPen(QColor(40, 100, 170), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(700, 160), QPointF(688, 124));
    p.drawLine(QPointF(716, 150), QPointF(740, 186));
    p.drawLine(QPointF(676, 178), QPointF(640, 160));
    p.drawLine(QPointF(730, 146), QPointF(744, 118));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 200, 230));
    p.drawEllipse(QPointF(690, 122), 5, 3);
    p.drawEllipse(QPointF(742, 188), 4, 3);
    p.drawEllipse(QPointF(645, 163), 4, 2.5);
    // North arrow.
    const QPointF north[] = {{622, 132}, {617, 144}, {622, 141}, {627, 144}};
    p.setBrush(kInk);
    p.drawPolygon(north, 4);
    QFont small = artworkFont(7.5, true);
    p.setFont(small);
    p.setPen(kInk);
    p.drawText(QRectF(612, 118, 20, 12), Qt::AlignCenter, QStringLiteral("N"));

    // The title panel on the left, with faint contour rings.
    QLinearGradient panel(0, 0, 260, landBottom);
    panel.setColorAt(0, kTealDark);
    panel.setColorAt(1, kTeal);
    // The panel is painted after the landscape and covers x from 0 to 270. It therefore hides the
    // 250–270 strip where the ridges begin.
    p.fillRect(QRectF(0, 0, 270, landBottom), panel);
    p.save();
    // The contour rings are clipped to the panel, and save/restore drops the clip before the
    // divider line and the title are drawn.
    p.setClipRect(QRectF(0, 0, 270, landBottom));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1.2));
    for (int i = 1; i <= 9; ++i)
        p.drawEllipse(QPointF(236, 196), 22.0 * i, 15.0 * i);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.drawLine(QPointF(269.5, 0), QPointF(269.5, landBottom));

    paintEmblem(p, QPointF(46, 52), 24);
    p.setPen(Qt::white);
    p.setFont(artworkFont(40, true));
    p.drawText(QPointF(80, 68), QStringLiteral("KORVIS"));
    p.setPen(QPen(QColor(158, 211, 166), 2));
    p.drawLine(QPointF(22, 92), QPointF(248, 92));
    p.setPen(Qt::white);
    p.setFont(artworkFont(19, false));
    p.drawText(QPointF(22, 124), QStringLiteral("Tarrow Basin"));
    p.drawText(QPointF(22, 149), QStringLiteral("Records Service"));
    p.setPen(QColor(191, 227, 224));
    p.setFont(artworkFont(10.5, false));
    p.drawText(QPointF(22, 188), QStringLiteral("Catalogue \u00b7 Maps \u00b7 Effects Diagrams"));
    p.setFont(artworkFont(10.5, true));
    p.drawText(QPointF(22, 214), QStringLiteral("Zoa Data Alliance (ZOA)"));

    // Calm ground under the progress bar and its labels.
    p.setPen(QPen(QColor(255, 255, 255, 230), 1));
    p.setBrush(QColor(255, 255, 255, 214));
    p.drawRoundedRect(QRectF(282.5, 24.5, 448, 70), 6, 6);

    // Calm ground under the welcome and disclaimer texts.
    QLinearGradient band(0, landBottom, 0, 304);
    band.setColorAt(0, QColor(250, 249, 243));
    band.setColorAt(1, QColor(240, 238, 228));
    p.fillRect(QRectF(0, landBottom, w, 304 - landBottom), band);
    QLinearGradient rule(0, 0, w, 0);
    rule.setColorAt(0, kTeal);
    rule.setColorAt(1, kLeafGreen);
    p.fillRect(QRectF(0, landBottom, w, 3), rule);
    return image;
}

// --- Logo and icon --------------------------------------------------------------------------

QImage logoPicture()
{
    // The logo is painted over a white fill on an opaque format, so it has no transparency.
    QImage image(kLogoSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double cx = kLogoSize.width() / 2.0;
    paintEmblem(p, QPointF(cx, 47), 42);
    p.setPen(kTealDark);
    p.setFont(artworkFont(25, true));
    p.drawText(QRectF(0, 90, kLogoSize.width(), 28), Qt::AlignCenter, QStringLiteral("ZOA"));
    p.setPen(kInk);
    p.setFont(artworkFont(10.5, true));
    p.drawText(QRectF(0, 118, kLogoSize.width(), 16), Qt::AlignCenter, QStringLiteral("Zoa Data Alliance"));
    return image;
}

QImage windowIcon(QSize size)
{
    // The window icon uses a premultiplied alpha format cleared to transparent, so only the emblem
    // disc is opaque.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = std::min(size.width(), size.height()) / 2.0;
    // The emblem radius is half the shorter side minus half a pixel, which keeps the antialiased
    // edge inside the image. A 32-pixel icon gives radius 15.5.
    paintEmblem(p, QPointF(size.width() / 2.0, size.height() / 2.0), r - 0.5);
    return image;
}

// --- Toolbar ----------------------------------------------------------------------------------

QStringList viewerToolbarImageKeys()
{
    // writeArtwork writes the toolbar images in the order of this list, followed by any keys that
    // appear only in the update list.
    return {QStringLiteral("Points"),       QStringLiteral("Rectangles"),     QStringLiteral("Lines"),
            QStringLiteral("Polygons"),     QStringLiteral("ZoomIn"),         QStringLiteral("ZoomOut"),
            QStringLiteral("Pan"),          QStringLiteral("FullExtent"),     QStringLiteral("ClearSelection"),
            QStringLiteral("TextQuery"),    QStringLiteral("PrevQuery"),      QStringLiteral("NextQuery"),
            QStringLiteral("FeatureBrowser"), QStringLiteral("FlowCharts"),   QStringLiteral("PrintMap")};
}

QStringList updateToolbarImageKeys()
{
    return {QStringLiteral("Polygons"),    QStringLiteral("ZoomIn"),     QStringLiteral("ZoomOut"),
            QStringLiteral("Pan"),         QStringLiteral("ZoomGraphic"), QStringLiteral("FullExtent"),
            QStringLiteral("ClearSelection")};
}

QImage toolbarImage(const QString &key)
{
    // Only keys from one of the two toolbar lists are drawn. Any other key returns a null image.
    if (!viewerToolbarImageKeys().contains(key) && !updateToolbarImageKeys().contains(key))
        return {};
    QImage image(kToolbarImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintToolbarKey(p, key);
    return image;
}

// --- Legend -----------------------------------------------------------------------------------

void paintLayerSample(QPainter &painter, const QRect &rect, const LayerRow &row)
{
    // A polygon row with an empty symbol uses the lake class symbol. Every other row uses its own
    // mapped symbol.
    const map::Symbol symbol = row.symbol.isEmpty() && row.shapeKind == ShapeKind::Polygon
                                   ? lakeClassSymbol()
                                   : mapSymbolOf(row);
    const int side = std::min(rect.width(), rect.height());
    // The sample is a square with side equal to the shorter side of rect, centred and shifted by
    // one pixel. A 20 × 12 rect gives a 12-pixel square.
    const QRect square(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side);
    if (row.shapeKind != ShapeKind::Line) {
        // Markers and fills exactly as the map draws them; the fill a little inside the picture.
        const bool polygon = row.shapeKind == ShapeKind::Polygon;
        // Polygon fills are inset by an eighth of the side on each edge, for example 12 / 8 = 1
        // pixel. Markers use the full square.
        const int inset = polygon ? side / 8 : 0;
        map::drawSymbolSample(painter, square.adjusted(inset, inset, -inset, -inset), symbol,
                              int(row.shapeKind));
        return;
    }
    // Lines as a zigzag, with the map's pen: Size pixels wide (a hairline below one pixel) in the
    // pen style of the style code.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Sizes below 1 are drawn with a one-pixel pen, and larger sizes are used unchanged.
    const double width = symbol.Size() < 1.0 ? 1.0 : symbol.Size();
    painter.setPen(QPen(symbol.Color(), width, map::linePenStyle(symbol.Style()), Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The zigzag stays within the square minus 10% of the side on the left and right and 25% on
    // the top and bottom, running bottom, top, bottom, top.
    const QRectF r = QRectF(square).adjusted(side * 0.1, side * 0.25, -side * 0.1, -side * 0.25);
    const QPointF zigzag[] = {{r.left(), r.bottom()},
                              {r.left() + r.width() / 3, r.top()},
                              {r.left() + 2 * r.width() / 3, r.bottom()},
                              {r.right(), r.top()}};
    painter.drawPolyline(zigzag, 4);
    painter.restore();
}

QImage legendPicture(int layerIndex)
{
    const auto table = layerTable();
    // An index outside the layer table returns a null image, which writePng then rejects.
    if (layerIndex < 0 || layerIndex >= int(table.size()))
        return {};
    QImage image(kLegendPictureSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintLayerSample(p, QRect(QPoint(0, 0), kLegendPictureSize), table[size_t(layerIndex)]);
    return image;
}

// --- Files --------------------------------------------------------------------------------------

QString legendPictureFileName(int layerIndex)
{
    const auto table = layerTable();
    const QString key = layerIndex >= 0 && layerIndex < int(table.size()) ? table[size_t(layerIndex)].key
                                                                          : QStringLiteral("unknown");
    // The index is shown starting from one, padded to two digits and followed by the row key.
    // Index 9 gives legend_10_ plus the key, and an out-of-range index uses "unknown".
    return QStringLiteral("legend_%1_%2.png").arg(layerIndex + 1, 2, 10, QLatin1Char('0')).arg(key);
}

QString toolbarImageFileName(const QString &key) { return QStringLiteral("toolbar_%1.png").arg(key); }

void writeArtwork(const QString &dir)
{
    QDir folder(dir);
    // mkpath(".") creates the folder and any missing parents, and it succeeds if the folder
    // already exists.
    if (!folder.mkpath(QStringLiteral(".")))
        throw std::runtime_error("Cannot create the folder " + dir.toStdString());

    writePng(splashPicture(), folder.filePath(QStringLiteral("splash.png")));
    writePng(logoPicture(), folder.filePath(QStringLiteral("logo.png")));
    writePng(windowIcon(), folder.filePath(QStringLiteral("icon.png")));

    // The update list is merged into the viewer list without duplicates. Only ZoomGraphic is
    // missing from the viewer list, so sixteen toolbar images are written.
    QStringList keys = viewerToolbarImageKeys();
    for (const QString &key : updateToolbarImageKeys()) {
        if (!keys.contains(key))
            keys << key;
    }
    for (const QString &key : keys)
        writePng(toolbarImage(key), folder.filePath(toolbarImageFileName(key)));

    // One legend picture is written per index below kLayerCount. An index outside the layer table
    // would produce a null image and throw.
    for (int i = 0; i < kLayerCount; ++i)
        writePng(legendPicture(i), folder.filePath(legendPictureFileName(i)));

    for (int code : {int(map::PointerZoomIn), int(map::PointerZoomOut), int(map::PointerPan)}) {
        // Pointer codes that have no pixmap are skipped instead of failing the write.
        const QPixmap pointer = map::mapPointerPixmap(code);
        if (!pointer.isNull())
            writePng(pointer.toImage(), folder.filePath(QStringLiteral("pointer_%1.png").arg(code)));
    }

    // Each diagram window is rendered to a PNG named after the window, and an existing file of
    // that name is replaced.
    for (const DiagramWindow &diagram : diagramWindows())
        writePng(renderDiagram(diagram), folder.filePath(diagram.name + QStringLiteral(".png")));

    const QString tablePath = folder.filePath(QStringLiteral("diagram_buttons.csv"));
    QFile table(tablePath);
    if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("Cannot write the table " + tablePath.toStdString());
    QTextStream out(&table);
    // Each row holds one button of one diagram window, in the same order as diagramWindows and its
    // buttons. The values are written unquoted.
    out << "window,index,caption,left,top,width,height,visible\n";
    for (const DiagramWindow &diagram : diagramWindows()) {
        for (const DiagramButton &button : diagram.buttons) {
            out << diagram.name << ',' << button.index << ',' << button.caption << ',' << button.left << ','
                << button.top << ',' << button.width << ',' << button.height << ','
                << (button.visible ? "true" : "false") << '\n';
        }
    }
    out.flush();
    // Both the stream status and the file flush are checked, so a write error that only shows up
    // on flush still throws.
    if (out.status() != QTextStream::Ok || !table.flush())
        throw std::runtime_error("Cannot write the table " + tablePath.toStdString());
}

} // namespace korvis::shared
