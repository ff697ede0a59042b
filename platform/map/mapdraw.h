#pragma once

#include "featureset.h"
#include "layer.h"
#include "mapdrawtransform.h"
#include "shape.h"
#include "symbol.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include <functional>
#include <vector>

namespace korvis::map {

class LabelPlacer;
class MapDrawCache;

/// Markers are never drawn smaller than this many pixels across, whatever the symbol's Size: a
/// new symbol has Size 1, and a one-pixel marker would not be seen.
inline constexpr double MinimumMarkerPixels = 5.0;

/// Draws a legend sample of a symbol into \a box, exactly as the map draws that symbol: a marker
/// in the middle for points (21), a horizontal stroke for lines (22), a filled box for polygons
/// (23; any other type draws as a polygon). Markers larger than the box are shrunk to fit it.
void drawSymbolSample(QPainter &painter, const QRect &box, const Symbol &symbol, int shapeType);

/**
 * Draws layers, shapes and feature sets through a MapTransform onto a QPainter.
 *
 * Geometry is culled by the data set's spatial index against the visible area, transformed to
 * pixels and thinned: a vertex closer than about half a pixel to the last kept one is dropped, so
 * a feature with thousands of vertices at a small scale costs what its on-screen outline costs.
 * A polygon or line that shrinks to less than a pixel is drawn as a single pixel.

 *
 * \a pixelScale multiplies every size given in pixels (marker sizes, pen widths); it is 1 on
 * screen and the export scale factor when a larger picture is made.
 */
class MapPainter
{
public:
    MapPainter(QPainter &painter, const MapTransform &transform, double pixelScale = 1.0);
    ~MapPainter();
    MapPainter(const MapPainter &) = delete;
    MapPainter &operator=(const MapPainter &) = delete;

    /// Draws the layer's visible features with its renderer (or its symbol), then, for a label
    /// renderer, the labels through \a labels (which remembers labels across layers).
    void drawLayer(const MapLayer &layer, LabelPlacer &labels);
    /// Draws one shape with a symbol (a rectangle draws as a polygon). A null shape draws nothing.
    void drawShape(const Shape &shape, const Symbol &symbol);
    /// Draws every live feature of the set with the symbol; the set's cursor is not moved.
    void drawFeatures(const FeatureSet &features, const Symbol &symbol);
    /// Draws the features of \a dataSet with the given indexes, all with one symbol.
    void drawFeatureIndexes(const DataSet &dataSet, const std::vector<int> &indexes, const Symbol &symbol);

    /// Lets drawLayer keep what it learns of each data set in \a cache from one drawing to the
    /// next (see MapDrawCache); null draws without one.
    void setCache(MapDrawCache *cache) { mCache = cache; }

    const MapTransform &transform() const { return mTransform; }
    QPainter &painter() { return mPainter; }

public:
    /// What a symbol sets on the painter for one kind of geometry. Features in a row with equal
    /// settings (the same symbol, or value-map classes that look alike) share one painter state:
    /// changing pen and brush costs more than drawing a small feature.
    struct StyleKey
    {
        int kind = 0; ///< 21 marker, 22 line, 23 polygon, 24 cross marker, 25 fill only
        QRgb color = 0;
        QRgb outlineColor = 0;
        int style = 0;
        double size = 0;
        bool outline = false;
        bool operator==(const StyleKey &) const = default;
    };

private:
    static constexpr int FillOnlyKind = 25;
    /// Draws a feature of a data set, building its parts only when they show.
    void addFeature(const DataSet &data, int index, const Symbol &symbol);
    /// Draws a polygon or line that shows as a single pixel, or not at all, from its bounds alone;
    /// false when it needs its parts.
    bool drawnByBounds(int shapeType, const QRectF &bounds, const Symbol &symbol);
    /// Draws one feature's geometry (map units).
    void addGeometry(int shapeType, const QList<QPolygonF> &parts, const QRectF &bounds, const Symbol &symbol);
    /// Sets pen and brush for a symbol unless the painter already has the same settings.
    void applyStyle(int shapeType, const Symbol &symbol);
    /// One part in pixels, thinned, into mScratch; \a bounds are the feature's (map units).
    void thin(const QPolygonF &part, bool closed, const QRectF &bounds);
    static QRectF boundsOf(const QList<QPolygonF> &parts);

    QPainter &mPainter;
    MapTransform mTransform;
    double mPixelScale;
    QRectF mVisible; ///< visible map area plus a margin, y north (top() the smallest northing)
    QPolygonF mScratch;
    QImage *mImage = nullptr; ///< the target, when hairlines may be drawn into it directly
    StyleKey mStyle; ///< the settings the painter is set up for
    bool mHaveStyle = false;
    MapDrawCache *mCache = nullptr;
};

/**
 * Draws a map's layer list into \a target, as the map control draws its layers: the picture filled
 * with \a background, then every visible layer from the highest index down to 0 (index 0 on top),
 * labels kept clear of each other across layers.
 *
 * \a beforeLayer, when given, runs just before each visible layer is drawn with the layer's index;
 * it may still swap the layer's data set or renderer, hide it, or change the list itself, so
 * \a layers (which may be the caller's own list) is read again after each call. \a cache, when
 * given, keeps what the drawing learns of each data set for the next drawing (see MapDrawCache).
 */
void drawMapLayers(QImage &target, const MapTransform &transform, double pixelScale, const QColor &background,
                   const std::vector<MapLayerPtr> &layers, MapDrawCache *cache = nullptr,
                   const std::function<void(int index)> &beforeLayer = {});

} // namespace korvis::map
