#pragma once

// Small shape data sets written in the current folder, for the tests of the map drawing rules and
// of the selection drawing (header-only, so the viewer's tests can use it too).

#include "platform/map/dataset.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"

#include <QPolygonF>
#include <QString>

#include <shapefil.h>

#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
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
    const std::string base = name.toStdString();
    const int shpType = shapeType == 21 ? SHPT_POINT : shapeType == 22 ? SHPT_ARC : SHPT_POLYGON;
    SHPHandle shp = SHPCreate(base.c_str(), shpType);
    DBFHandle dbf = DBFCreate(base.c_str());
    if (!shp || !dbf)
        throw std::runtime_error("cannot write the shape fixture " + base);
    DBFAddField(dbf, "Name", FTString, 20, 0);
    DBFAddField(dbf, "drawcode", FTInteger, 4, 0);
    for (const ShapeFeature &f : features) {
        SHPObject *object = nullptr;
        if (f.parts.empty()) {
            object = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
        } else {
            std::vector<double> x, y;
            std::vector<int> starts;
            for (const QPolygonF &part : f.parts) {
                starts.push_back(int(x.size()));
                for (const QPointF &p : part) {
                    x.push_back(p.x());
                    y.push_back(p.y());
                }
            }
            object = SHPCreateObject(shpType, -1, shpType == SHPT_POINT ? 0 : int(starts.size()),
                                     starts.data(), nullptr, int(x.size()), x.data(), y.data(), nullptr, nullptr);
        }
        const int id = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, id, 0, "x");
        DBFWriteIntegerAttribute(dbf, id, 1, f.drawcode);
    }
    SHPClose(shp);
    DBFClose(dbf);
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
