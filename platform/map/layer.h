#pragma once

// How the map widget draws a layer without touching any feature set's cursor:
//
//     const auto &data = layer.dataSet();              // may be null: draw nothing
//     for (int i : data->featuresIn(visibleExtent)) { // live features meeting the view, in order
//         const FeatureGeometry &g = data->geometry(i); // parts (QPolygonF, map units) + bounds
//         QVariant v = data->value(i, data->fieldIndex(renderer->Field()));  // or valueText(i, f)
//     }
//
// A feature set (tracking-layer drawing of a selection) is iterated the same way through
// FeatureSet::dataSet() and FeatureSet::featureIndexes(), skipping DataSet::isDeleted(i).
// For a point data set each geometry has one part holding one point. Polygons are drawn with the
// odd-even fill rule (a ring inside another is a hole). How style codes draw: see symbol.h.

#include "dataset.h"
#include "featureset.h"
#include "renderer.h"
#include "shape.h"
#include "symbol.h"

#include <QString>

#include <memory>
#include <vector>

namespace korvis::map {

/// A map layer: a data set, how to draw it (Visible, symbol, renderer) and the searches.
///
/// Searches return a feature set (never null, possibly empty) of the layer's data set, in data-set
/// order, standing on its first feature. The expression filters the features found ("" for no
/// condition); see expression.h. Errors (no data set, bad expression, unknown method code) throw
/// MapError.
class MapLayer
{
public:
    MapLayer() = default;

    std::shared_ptr<DataSet> dataSet() const { return mDataSet; }
    /// Sets the data set; the symbol's SymbolType follows its shape type.
    void setDataSet(std::shared_ptr<DataSet> dataSet);
    /// When the data set's files changed on disk since it was read (another program committed a
    /// change, or one left unfinished is rolled back first), the layer takes a data set read
    /// again from them; true then. Feature sets of the old data set keep it. Throws MapError
    /// naming the file when the files can no longer be read (the layer keeps its data set).
    bool refreshFromDisk();
    /// The data set's name; empty without a data set.
    QString Name() const;

    bool Visible() const { return mVisible; }
    void setVisible(bool visible) { mVisible = visible; }

    map::Symbol &symbol() { return mSymbol; }
    const map::Symbol &symbol() const { return mSymbol; }
    /// Null: every feature drawn with symbol().
    std::shared_ptr<Renderer> renderer() const { return mRenderer; }
    /// Replaces the renderer (the old one is dropped).
    void setRenderer(std::shared_ptr<Renderer> renderer) { mRenderer = std::move(renderer); }

    /// 21 point, 22 line, 23 polygon; 0 without a data set.
    int shapeType() const;

    /// Builds the spatial index. `force` is accepted for callers; the index lives in memory and is
    /// built either way. False without a data set or when DataSet::buildIndex fails.
    bool BuildIndex(bool force);
    QString indexError() const;

    /// All features of the layer.
    FeatureSetPtr Records() const;
    FeatureSetPtr SearchShape(const Shape &shape, int method, const QString &expression) const;
    /// A feature set as search shape stands for the union of its features' shapes.
    FeatureSetPtr SearchShape(const FeatureSetPtr &features, int method, const QString &expression) const;
    FeatureSetPtr SearchByDistance(const Shape &shape, double distance, const QString &expression) const;
    FeatureSetPtr SearchByDistance(const FeatureSetPtr &features, double distance,
                                   const QString &expression) const;
    /// The distance as typed text (C locale); throws MapError when it is not a number.
    FeatureSetPtr SearchByDistance(const Shape &shape, const QString &distance, const QString &expression) const;
    FeatureSetPtr SearchByDistance(const FeatureSetPtr &features, const QString &distance,
                                   const QString &expression) const;
    FeatureSetPtr SearchExpression(const QString &expression) const;

private:
    const std::shared_ptr<DataSet> &requireDataSet() const;
    FeatureSetPtr finish(std::vector<int> found, const QString &expression) const;

    std::shared_ptr<DataSet> mDataSet;
    bool mVisible = true;
    map::Symbol mSymbol;
    std::shared_ptr<Renderer> mRenderer;
};

using MapLayerPtr = std::shared_ptr<MapLayer>;

/// The smallest rectangle holding the extents of the layers' data sets, visible or not (layers
/// without a data set and empty data sets add nothing); a zero-size rectangle at 0,0 when none has
/// a feature.
Rectangle fullExtent(const std::vector<MapLayerPtr> &layers);

/// The shapes of a feature set's live features (null shapes left out); the cursor is not moved.
std::vector<Shape> shapesOf(const FeatureSet &features);

} // namespace korvis::map
