/*
 * Builds shapefile fixtures for the map tests and reads feature ids back. writeFixture hands each
 * layer to the shared shape writer; square and squareHole make the closed rings;
 * writeStandardFixtures writes the three layers the header describes; idsOf collects ids through a
 * set's cursor.
 */
#include "fixtures.h"

#include "platform/map/featureset.h"

#include <shapefil.h>

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace korvis::map::test {

void writeFixture(const QString &dir, const QString &name, int shpType, const QList<FixtureField> &fields,
                  const QList<FixtureRecord> &records)
{
    // ASSERT_NO_THROW in a void function turns a throw into a fatal failure and returns from this
    // function only, so the caller goes on.
    ASSERT_NO_THROW(korvis::test::writeShapeFixture(QDir(dir).filePath(name), shpType, fields, records));
}

QPolygonF square(double x, double y, double size)
{
    // Five points, with the first repeated to close the ring; square(0, 0, 10) gives (0,0),
    // (0,10), (10,10), (10,0), (0,0).
    return QPolygonF{QPointF(x, y), QPointF(x, y + size), QPointF(x + size, y + size), QPointF(x + size, y),
                     QPointF(x, y)};
}

QPolygonF squareHole(double x, double y, double size)
{
    QPolygonF ring = square(x, y, size);
    // Reversing flips the winding, and since the first and last points are equal the ring stays
    // closed.
    std::reverse(ring.begin(), ring.end());
    return ring;
}

std::vector<int> idsOf(const std::shared_ptr<FeatureSet> &set)
{
    std::vector<int> ids;
    // The walk starts at MoveFirst wherever the cursor stood and leaves the set at Eof.
    for (set->MoveFirst(); !set->Eof(); set->MoveNext())
        ids.push_back(set->Fields(QStringLiteral("featureid")).Value().toInt());
    return ids;
}

void writeStandardFixtures(const QString &dir)
{
    const QList<FixtureField> parcelFields{{QStringLiteral("NAME"), 'C', 20},
                                           {QStringLiteral("CODE"), 'N', 6},
                                           {QStringLiteral("AREA"), 'N', 12, 3},
                                           {QStringLiteral("BUILT"), 'D', 8},
                                           {QStringLiteral("ACTIVE"), 'L', 1}};
    // Each QVariant() writes a Null field: gamma's AREA and BUILT, and O'Hara's ACTIVE. Parcel 4
    // has the outer ring first, then its hole.
    writeFixture(dir, QStringLiteral("parcels"), SHPT_POLYGON, parcelFields,
                 {{{square(0, 0, 10)}, {QStringLiteral("Alpha"), 10, 100.5, QDate(1990, 5, 1), true}},
                  {{square(20, 0, 10)}, {QStringLiteral("Beta"), 20, 200.25, QDate(2001, 1, 31), false}},
                  {{square(0, 20, 10)}, {QStringLiteral("gamma"), 30, QVariant(), QVariant(), true}},
                  {{square(40, 40, 20), squareHole(45, 45, 5)},
                   {QStringLiteral("Delta's"), 40, 400, QDate(1985, 12, 24), false}},
                  {{square(100, 100, 10)}, {QStringLiteral("O'Hara"), 50, -5, QDate(2020, 2, 29), QVariant()}}});
    writeFixture(dir, QStringLiteral("wells"), SHPT_POINT,
                 {{QStringLiteral("LABEL"), 'C', 10}, {QStringLiteral("DEPTH"), 'F', 8, 2}},
                 {{{QPolygonF{QPointF(5, 5)}}, {QStringLiteral("W1"), 12.5}},
                  {{QPolygonF{QPointF(25, 5)}}, {QStringLiteral("W2"), 30}},
                  {{QPolygonF{QPointF(47, 47)}}, {QStringLiteral("W3"), 7}},
                  {{QPolygonF{QPointF(55, 55)}}, {QStringLiteral("W4"), 0}}});
    // The "Pair" record is one feature with two separate parts.
    writeFixture(dir, QStringLiteral("roads"), SHPT_ARC, {{QStringLiteral("RNAME"), 'C', 10}},
                 {{{QPolygonF{QPointF(-5, 5), QPointF(35, 5)}}, {QStringLiteral("Main")}},
                  {{QPolygonF{QPointF(5, -10), QPointF(5, -1)}}, {QStringLiteral("South")}},
                  {{QPolygonF{QPointF(60, 0), QPointF(60, 10)}, QPolygonF{QPointF(70, 0), QPointF(70, 10)}},
                   {QStringLiteral("Pair")}}});
}

} // namespace korvis::map::test
