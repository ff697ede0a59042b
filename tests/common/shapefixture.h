#pragma once

#include <QList>
#include <QPolygonF>
#include <QString>
#include <QVariant>

namespace korvis::test {

/// A .dbf column of a fixture data set.
struct FixtureField
{
    QString name;
    char type;  // 'C', 'N', 'F', 'D', 'L'
    int width;
    int decimals = 0;
};

/// One record of a fixture data set: its parts (empty for a null shape; one part of one point for a
/// point data set) and its values in field order (an invalid QVariant writes Null).
struct FixtureRecord
{
    QList<QPolygonF> parts;
    QList<QVariant> values;
};

/// Writes the shapefile triple `base`.shp/.shx/.dbf with shapelib. shpType is SHPT_POINT, SHPT_ARC or
/// SHPT_POLYGON; polygon rings are written as given (the caller orients them). Throws
/// std::runtime_error when a file cannot be written.
void writeShapeFixture(const QString &base, int shpType, const QList<FixtureField> &fields,
                       const QList<FixtureRecord> &records);

/// The shapelib type of a map shape-type code (21 point, 22 line, 23 polygon).
int shpTypeOf(int shapeType);

} // namespace korvis::test
