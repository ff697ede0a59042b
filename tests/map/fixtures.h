#pragma once

#include "platform/map/dataconnection.h"
#include "platform/map/dataset.h"
#include "platform/map/layer.h"
#include "tests/common/testdir.h"
#include "tests/common/shapefixture.h"

#include <QList>
#include <QPolygonF>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <vector>

namespace korvis::map::test {

using korvis::test::FixtureField;
using korvis::test::FixtureRecord;

/// Writes `dir`/`name`.shp/.shx/.dbf with shapelib. shpType is SHPT_POINT, SHPT_ARC or
/// SHPT_POLYGON. Polygon rings are written as given (the caller orients them).
void writeFixture(const QString &dir, const QString &name, int shpType, const QList<FixtureField> &fields,
                  const QList<FixtureRecord> &records);

/// A square ring, clockwise (a shapefile outer ring), from (x, y) to (x + size, y + size).
QPolygonF square(double x, double y, double size);
/// The same square counter-clockwise (a hole).
QPolygonF squareHole(double x, double y, double size);

/// The featureids of a feature set, in its order, read through its cursor (which it moves).
std::vector<int> idsOf(const std::shared_ptr<class FeatureSet> &set);

/// A standard fixture in `dir`: "parcels" (polygons), "wells" (points), "roads" (lines).
///
/// parcels (featureid: square at x, y, size 10 unless noted):
///   1 (0,0) name 'Alpha' code 10 area 100.5 built 1990-05-01 active T
///   2 (20,0) 'Beta' 20 200.25 2001-01-31 F
///   3 (0,20) 'gamma' 30 Null Null T
///   4 (40,40) size 20 with a hole (45,45) size 5: "Delta's" 40 400 1985-12-24 F
///   5 (100,100) "O'Hara" 50 -5 2020-02-29 Null
/// fields: NAME C(20), CODE N(6,0), AREA N(12,3), BUILT D, ACTIVE L
///
/// wells: 1 (5,5) 'W1' depth 12.5; 2 (25,5) 'W2' 30; 3 (47,47) 'W3' 7 (in parcel 4's hole);
///        4 (55,55) 'W4' 0; fields: LABEL C(10), DEPTH F(8,2)
/// roads: 1 from (-5,5) to (35,5) 'Main'; 2 from (5,-10) to (5,-1) 'South';
///        3 two parts (60,0)-(60,10) and (70,0)-(70,10) 'Pair'; fields: RNAME C(10)
void writeStandardFixtures(const QString &dir);

/// A test over the standard fixture in its own folder, connected, with the layers "parcels",
/// "wells" and "roads" on their data sets.
class StandardFixtureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString dir = QString::fromStdString(mDir.path().string());
        writeStandardFixtures(dir);
        mConnection.setDatabase(dir);
        ASSERT_TRUE(mConnection.Connect());
        for (auto [layer, name] : {std::pair{&mParcels, "parcels"}, {&mWells, "wells"}, {&mRoads, "roads"}}) {
            layer->setDataSet(mConnection.FindGeoDataset(QString::fromLatin1(name)));
            ASSERT_TRUE(layer->dataSet()) << name;
        }
    }

    korvis::test::ScopedTestDir mDir;
    DataConnection mConnection;
    MapLayer mParcels, mWells, mRoads;
};

} // namespace korvis::map::test
