#pragma once

// Small shape data sets written in the current folder, for the tests of the map drawing rules and
// of the selection drawing (header-only, so the viewer's tests can use it too).

#include "platform/map/dataset.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "tests/common/shapefixture.h"

#include <QPolygonF>
#include <QString>


#include <memory>
#include <numeric>
#include <vector>

namespace korvis::test {

/// One feature: its parts (one part of one point for a point data set; none for a null shape) and
/// the integer of its field "drawcode".
struct ShapeFeature
{
    std::vector<QPolygonF> parts;
    int drawcode = 0;
};

inline ShapeFeature pointFeature(double x, double y, int drawcode = 0)
{
    return {{QPolygonF{QPointF(x, y)}}, drawcode};
}

inline ShapeFeature lineFeature(const QPolygonF &points)
{
    return {{points}, 0};
}

/// A rectangle as a polygon feature (clockwise, as shapefiles keep outer rings).
inline ShapeFeature boxFeature(double left, double bottom, double right, double top, int drawcode = 0)
{
    return {{QPolygonF{{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}}}, drawcode};
}

/// A feature without a shape (a null record of the shape file).
inline ShapeFeature nullFeature()
{
    return {};
}

/// Writes the triple `name`.shp/.shx/.dbf (fields "Name" text and "drawcode" integer) and opens it.
/// shapeType: 21 point, 22 line, 23 polygon.
inline std::shared_ptr<map::DataSet> writeShapes(const QString &name, int shapeType,
                                                 const std::vector<ShapeFeature> &features)
{
    QList<FixtureRecord> records;
    for (const ShapeFeature &f : features)
        records.append({QList<QPolygonF>(f.parts.begin(), f.parts.end()), {QStringLiteral("x"), f.drawcode}});
    writeShapeFixture(name, shpTypeOf(shapeType), {{QStringLiteral("Name"), 'C', 20}, {QStringLiteral("drawcode"), 'N', 4}},
                      records);
    return map::DataSet::open(name + QStringLiteral(".shp"));
}

/// A feature set of every feature of a data set, standing on its first feature.
inline map::FeatureSetPtr allFeatures(const std::shared_ptr<map::DataSet> &data)
{
    std::vector<int> indexes(size_t(data->featureCount()));
    std::iota(indexes.begin(), indexes.end(), 0);
    return map::FeatureSet::create(data, std::move(indexes));
}

/// A visible layer over a data set.
inline map::MapLayerPtr visibleLayer(const std::shared_ptr<map::DataSet> &data)
{
    auto layer = std::make_shared<map::MapLayer>();
    layer->setDataSet(data);
    layer->setVisible(true);
    return layer;
}

} // namespace korvis::test
