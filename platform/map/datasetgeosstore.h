#pragma once

// The GEOS side of a data set: its geometries converted once, an STRtree over them, repaired
// copies of invalid ones, and an index of the stored bounds for drawing. Shared by the source files
// of DataSet; not part of the public interface.

#include "dataset.h"
#include "geosutil.h"

#include <QRectF>
#include <QString>

#include <unordered_map>
#include <vector>

namespace korvis::map {

struct DataSet::GeosStore
{
    std::vector<geos::GeometryPtr> geometries;  // per feature; null for no shape or deleted
    std::unordered_map<int, geos::GeometryPtr> repaired;
    bool converted = false;
    QString conversionError;
    GEOSSTRtree *tree = nullptr;
    bool treeDirty = true;

    // Drawing only needs the features whose stored bounds meet the view, so it has an index of its
    // own over those bounds: a packed tree of 16-wide nodes along the Z-order curve, built in one
    // pass without converting a single geometry to GEOS (which the first picture would wait for).
    struct BoundsNode
    {
        QRectF bounds;
        int first = 0, count = 0;  // entries of `boundsOrder` (level 0) or nodes of the level below
    };
    std::vector<int> boundsOrder;
    std::vector<std::vector<BoundsNode>> boundsLevels;
    bool boundsDirty = true;
    // Bounds of the live features, kept from one drawing to the next (empty when there are none).
    bool extentKnown = false;
    bool anyExtent = false;
    QRectF extent;

    GeosStore() = default;
    ~GeosStore();
    GeosStore(const GeosStore &) = delete;
    GeosStore &operator=(const GeosStore &) = delete;

    void dropTree();
    /// Converts every feature once; names the first unusable one in `conversionError`.
    void convert(const DataSet &data);
    /// Feature indexes along a Z-order curve of their bounds' centres. Converting in this order lays
    /// out neighbouring geometries close together in memory, so a search touching the candidates of
    /// one area reads few memory pages however large the layer grows.
    static std::vector<int> spatialOrder(const DataSet &data);
    void convertOne(const DataSet &data, int index);
    GEOSSTRtree *index(const DataSet &data);
    void buildBoundsIndex(const DataSet &data);
    static bool meets(const QRectF &b, const QRectF &box);
    /// Like QRectF::united, but keeping bounds of no size (points), which QRectF treats as null.
    static QRectF unite(const QRectF &a, const QRectF &b);
    /// Live feature indexes whose stored bounds meet `box`, ascending.
    std::vector<int> boundsMeeting(const DataSet &data, const QRectF &box);
    /// Live feature indexes whose envelopes meet the envelope of `query`, ascending.
    std::vector<int> candidates(const DataSet &data, const GEOSGeometry *query);
    /// The feature's geometry made valid, for predicates that fail on the stored one.
    const GEOSGeometry *repairedGeometry(int index);
};

} // namespace korvis::map
