#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>

namespace korvis::map {

/// The mapping between map units (x easting to the right, y northing upwards) and the pixels of a
/// picture. The requested extent is fitted whole into the picture and centred ("letterboxed"), so one
/// map unit has the same length on screen in both directions; the extent itself is never altered.
class MapTransform
{
public:
    MapTransform() = default;
    /// Fits the extent [left, right] × [bottom, top] into a picture of the given pixel size.
    MapTransform(double left, double right, double bottom, double top, QSize pixels);

    bool isValid() const { return mUnitsPerPixel > 0; }
    /// Map units covered by one pixel (the same horizontally and vertically).
    double unitsPerPixel() const { return mUnitsPerPixel; }
    QSize pixelSize() const { return mPixels; }

    /// Pixel position of a map point (pixel centres are at half-integers).
    QPointF toPixel(double x, double y) const
    {
        return { (x - mOriginX) / mUnitsPerPixel, (mOriginY - y) / mUnitsPerPixel };
    }
    /// Map point under a pixel position.
    QPointF toMap(double px, double py) const
    {
        return { mOriginX + px * mUnitsPerPixel, mOriginY - py * mUnitsPerPixel };
    }
    /// The map rectangle the whole picture shows (at least the requested extent), as left, bottom,
    /// width, height in map units.
    QRectF visibleMapArea() const;

    bool operator==(const MapTransform &other) const = default;

private:
    double mOriginX = 0;   ///< map x at the picture's left edge
    double mOriginY = 0;   ///< map y at the picture's top edge
    double mUnitsPerPixel = 0;
    QSize mPixels;
};

} // namespace korvis::map
