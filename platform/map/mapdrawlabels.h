#pragma once

#include "dataset.h"
#include "renderer.h"

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QString>

#include <vector>

namespace korvis::map {

class MapPainter;

/**
 * Remembers the labels written during one drawing of the map, so that a label refusing duplicates
 * neither covers an earlier label (of any layer) nor repeats a text its layer already wrote.
 * Labels that allow duplicates are always written, and still count as taken space for later ones.
 */
class LabelPlacer
{
public:
    /// Starts the labels of one layer: its set of written texts begins empty.
    void beginLayer(bool allowDuplicates);
    /// True when the label may be written in \a box (pixels); it is then remembered.
    bool place(const QString &text, const QRectF &box);
    /// Forgets every label (a new drawing of the map).
    void clear();
    int placedCount() const { return mPlaced; }

private:
    bool overlaps(const QRectF &box) const;
    void remember(const QRectF &box);
    static qint64 cellKey(int cx, int cy) { return (qint64(cx) << 32) ^ quint32(cy); }

    static constexpr double CellPixels = 64.0;
    bool mAllowDuplicates = true;
    QSet<QString> mLayerTexts;
    QHash<qint64, std::vector<QRectF>> mCells; ///< taken boxes by grid cell
    int mPlaced = 0;
};

/// Map point where a feature's label is anchored: the point itself, the middle (by length) of a
/// line's longest part, or a point inside a polygon's largest ring (on the horizontal line through
/// its centre, in the middle of the widest stretch inside). False for a null geometry.
bool labelAnchor(int shapeType, const FeatureGeometry &geometry, QPointF &anchor);

/// Writes the labels of the given features with the renderer's text symbol: the letters are
/// Height map units high (converted to pixels at the painter's scale), in the symbol's colour and
/// font. Point labels sit centred above the point, others centred on the anchor; YOffsetField moves
/// a label up by its value in map units. Labels smaller than a pixel, empty texts and an unknown
/// Field write nothing.
void drawLabels(MapPainter &painter, const DataSet &dataSet, const std::vector<int> &indexes,
                const LabelRenderer &renderer, LabelPlacer &placer);

} // namespace korvis::map
