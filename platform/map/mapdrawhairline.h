#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>

class QPainter;

namespace korvis::map {

/**
 * Draws antialiased one-pixel lines (solid or dashed) straight into a 32-bit premultiplied image.
 *
 * The map's line layers are mostly hairlines of many short segments; QPainter's general stroker
 * spends far more per segment than the few pixels cost. This draws each segment by Wu's method
 * (two pixels per step, weighted by distance) and blends in place. Dash patterns follow the pen
 * styles of QPainter for a one-pixel pen and run on along a polyline.
 */
class HairlineRasterizer
{
public:
    /// \a image must be QImage::Format_ARGB32_Premultiplied.
    HairlineRasterizer(QImage &image, const QColor &colour, Qt::PenStyle style);

    /// True when \a painter draws onto an image this class can draw into directly with the same
    /// result: a premultiplied 32-bit image, no transformation, clipping or opacity, source-over.
    static bool canDrawFor(const QPainter &painter);

    void drawPolyline(const QPointF *points, qsizetype count);

private:
    void drawDashed(double x0, double y0, double x1, double y1);
    void drawSegment(double x0, double y0, double x1, double y1, bool lastPixel);
    void plot(int x, int y, int coverage);

    uchar *mBits;
    qsizetype mStride;
    int mWidth;
    int mHeight;
    quint32 mColour;  ///< premultiplied ARGB
    int mAlpha;       ///< 0 .. 255
    std::array<double, 6> mPattern{};
    int mPatternLength = 0;  ///< 0: solid
    int mDashIndex = 0;
    double mDashLeft = 0;
};

} // namespace korvis::map
