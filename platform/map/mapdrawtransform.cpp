#include "mapdrawtransform.h"

#include <algorithm>
#include <cmath>

namespace korvis::map {

MapTransform::MapTransform(double left, double right, double bottom, double top, QSize pixels)
    : mPixels(pixels)
{
    const double width = std::abs(right - left);
    const double height = std::abs(top - bottom);
    const int pw = std::max(1, pixels.width());
    const int ph = std::max(1, pixels.height());
    mUnitsPerPixel = std::max(width / pw, height / ph);
    if (!(mUnitsPerPixel > 0) || !std::isfinite(mUnitsPerPixel)) {
        // A zero-size or broken extent still gives a usable picture: one map unit per pixel around
        // its centre, so a point extent shows that point in the middle.
        mUnitsPerPixel = 1.0;
    }
    const double centreX = (left + right) / 2;
    const double centreY = (bottom + top) / 2;
    mOriginX = centreX - mUnitsPerPixel * pw / 2;
    mOriginY = centreY + mUnitsPerPixel * ph / 2;
}

QRectF MapTransform::visibleMapArea() const
{
    return { mOriginX, mOriginY - mUnitsPerPixel * mPixels.height(), mUnitsPerPixel * mPixels.width(),
             mUnitsPerPixel * mPixels.height() };
}

} // namespace korvis::map
