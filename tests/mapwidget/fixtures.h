#pragma once

#include "platform/map/dataset.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "tests/common/testdir.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace korvis::test {

/// One feature of a fixture data set: its parts (one point for a point set) and its attributes.
struct FixtureFeature
{
    QList<QPolygonF> parts;
    QString name;       ///< field "Name"
    int code = 0;       ///< field "drawcode"
    double yoffset = 0; ///< field "yoffset"
};

/// Writes a shapefile triple `name` (.shp/.shx/.dbf) in the current folder with the fields
/// "Name", "drawcode" and "yoffset", and opens it. shapeType: 21 point, 22 line, 23 polygon.
std::shared_ptr<map::DataSet> writeDataSet(const std::string &name, int shapeType,
                                           const std::vector<FixtureFeature> &features);

/// A closed axis-parallel ring.
QPolygonF box(double left, double bottom, double right, double top);
/// A feature with one polygon ring (or one line, or one point).
FixtureFeature feature(const QPolygonF &part, const QString &name = {}, int code = 0);

/// A visible layer over a data set with a symbol of the given colour and style.
map::MapLayerPtr layerOf(const std::shared_ptr<map::DataSet> &data, const QColor &colour, int style = 0);

/// Number of pixels of exactly this colour in a rectangle of the image.
int countColour(const QImage &image, const QRect &area, const QColor &colour);

/// A 200 x 100 map over the extent 0..200 x 0..100 in its own folder: one map unit per pixel,
/// pixel (x, y) showing the map point (x, 100 - y).
class PixelMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.resize(200, 100);
        map.setExtent(map::Rectangle(0, 100, 200, 0));
    }

    ScopedTestDir dir;
    map::MapControl map;
};

} // namespace korvis::test
