/*
 * Draws one-pixel antialiased lines straight into a premultiplied ARGB32 image without going
 * through QPainter. canDrawFor tells whether a painter's target and state allow writing its pixels
 * directly; the constructor takes the image's bits, the premultiplied colour and the dash pattern.
 * drawPolyline sends each segment either to drawDashed, which carries the pattern position from
 * one segment to the next, or to drawSegment. drawSegment clips the segment, steps one column at a
 * time along its longer axis, and splits each column's coverage between two pixels, which plot
 * blends source-over.
 */
#include "mapdrawhairline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvis::map {

namespace {

/// Each channel of a premultiplied pixel times a / 255.
inline quint32 byteMul(quint32 x, quint32 a)
{
    // Red and blue are multiplied together in one word, then alpha and green; adding the shifted
    // value and 0x80 rounds, so the result comes close to dividing by 255 rather than 256.
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

/// Cuts a segment to a box (Liang-Barsky); false when nothing of it lies inside.
bool clip(double &x0, double &y0, double &x1, double &y1, double left, double top, double right, double bottom)
{
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it lies wholly outside when its start is
        // beyond the edge, and the edge does not cut it otherwise.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // This is where the line crosses the edge: an entering edge (p < 0) raises t0 and a
        // leaving edge lowers t1.
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The start is copied because x0 and y0 are overwritten before the end is worked out from
    // them.
    const double sx = x0, sy = y0;
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
    return true;
}

} // namespace

HairlineRasterizer::HairlineRasterizer(QImage &image, const QColor &colour, Qt::PenStyle style)
    : mBits(image.bits())
    , mStride(image.bytesPerLine())
    , mWidth(image.width())
    , mHeight(image.height())
    , mColour(qPremultiply(colour.rgba()))
    , mAlpha(colour.alpha())
{
    // The patterns QPainter uses for a one-pixel pen: dash and gap lengths in pixels.
    switch (style) {
    // mPatternLength is the number of pattern entries; when it stays 0, as in the default case,
    // lines are solid.
    case Qt::DashLine:
        mPattern = {4, 2};
        mPatternLength = 2;
        break;
    case Qt::DotLine:
        mPattern = {1, 2};
        mPatternLength = 2;
        break;
    case Qt::DashDotLine:
        mPattern = {4, 2, 1, 2};
        mPatternLength = 4;
        break;
    case Qt::DashDotDotLine:
        mPattern = {4, 2, 1, 2, 1, 2};
        mPatternLength = 6;
        break;
    default:
        break;
    }
}

Q_ALWAYS_INLINE void HairlineRasterizer::plot(int x, int y, int coverage)
{
    // Coverage below 1/32 does not show; skipping it spares a memory access.
    if (unsigned(x) >= unsigned(mWidth) || unsigned(y) >= unsigned(mHeight) || coverage < 8)
        return;
    const quint32 src = byteMul(mColour, quint32(std::min(coverage, 255)));
    auto *pixel = reinterpret_cast<quint32 *>(mBits + y * mStride) + x;
    *pixel = src + byteMul(*pixel, 255 - qAlpha(src));
}

bool HairlineRasterizer::canDrawFor(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const auto *image = static_cast<const QImage *>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied && image->devicePixelRatio() == 1.0
        && painter.worldTransform().isIdentity() && !painter.hasClipping() && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void HairlineRasterizer::drawPolyline(const QPointF *points, qsizetype count)
{
    if (mAlpha == 0)
        return;
    // The pattern starts again at each polyline, but it runs on across that polyline's segments.
    mDashIndex = 0;
    mDashLeft = mPatternLength ? mPattern[0] : 0;
    for (qsizetype i = 1; i < count; ++i) {
        if (mPatternLength)
            drawDashed(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y());
        else
            drawSegment(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y(), i + 1 == count);
    }
}

void HairlineRasterizer::drawDashed(double x0, double y0, double x1, double y1)
{
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (!(length > 0))
        return;
    const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
    double at = 0;
    // With pattern {4, 2} and a segment 5 long, a dash of 4 is drawn, then 1 of the gap is used,
    // and mDashLeft = 1 carries into the next segment.
    while (at < length) {
        const double take = std::min(mDashLeft, length - at);
        if (mDashIndex % 2 == 0)
            drawSegment(x0 + ux * at, y0 + uy * at, x0 + ux * (at + take), y0 + uy * (at + take), true);
        at += take;
        mDashLeft -= take;
        // The tolerance stops a rounding remainder from leaving a dash that is almost zero long.
        if (mDashLeft <= 1e-9) {
            mDashIndex = (mDashIndex + 1) % mPatternLength;
            mDashLeft = mPattern[size_t(mDashIndex)];
        }
    }
}

void HairlineRasterizer::drawSegment(double x0, double y0, double x1, double y1, bool lastPixel)
{
    // The box reaches 2 pixels beyond the image, so partly covered pixels at the border still get
    // drawn; plot drops any that fall outside.
    if (!clip(x0, y0, x1, y1, -2, -2, mWidth + 2, mHeight + 2))
        return;
    // Pixel (i, j) has its centre at (i + 0.5, j + 0.5).
    x0 -= 0.5;
    y0 -= 0.5;
    x1 -= 0.5;
    y1 -= 0.5;
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double dx = x1 - x0;
    const double gradient = dx > 0 ? (y1 - y0) / dx : 0;
    // Columns from the first at or after the start to the last before the end, so the pixel a
    // polyline's segments share is drawn once; the polyline's last segment draws its end too.
    const int first = int(std::ceil(x0));
    // For a segment ending at x1 = 4.0, last is 3, and column 4 is left to the next segment's
    // first column, unless lastPixel raises last to floor(x1) = 4.
    int last = int(std::ceil(x1)) - 1;
    if (lastPixel || first > last)
        last = std::max(last, int(std::floor(x1)));
    for (int x = first; x <= last; ++x) {
        const double y = y0 + gradient * (x - x0);
        const double floorY = std::floor(y);
        // The fraction of y is the coverage of the lower pixel: for y = 3.25, below is 64, so row
        // 3 gets 191 and row 4 gets 64.
        const int below = int((y - floorY) * 256);
        const int yi = int(floorY);
        if (steep) {
            // For a steep segment the axes were swapped, so x is the row here.
            plot(yi, x, 255 - below);
            plot(yi + 1, x, below);
        } else {
            plot(x, yi, 255 - below);
            plot(x, yi + 1, below);
        }
    }
}

} // namespace korvis::map
