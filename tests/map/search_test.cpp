/*
 * Tests spatial, attribute and distance searches on the parcel, well and road layers of the
 * standard fixture. Each search returns a feature set whose ids are compared in order. A search
 * takes a shape, a feature set or a point, plus a numeric method code and an optional attribute
 * expression that narrows the matches. The tests cover edge and hole cases, inclusive distances,
 * feature sets used as search shapes, and the errors raised for bad codes, bad expressions, bad
 * distances and layers with no data set.
 */
#include "fixtures.h"

#include "platform/map/dataconnection.h"
#include "platform/map/expression.h"
#include "platform/map/layer.h"
#include "platform/map/maperror.h"
#include "tests/common/testdir.h"

#include <shapefil.h>

#include <gtest/gtest.h>

using namespace korvis::map;
using korvis::test::ScopedTestDir;

namespace {

class SearchTest : public test::StandardFixtureTest
{
protected:
    // Maps a case's layer name to a fixture layer. Any name other than "parcels" or "wells" gives
    // the roads layer, so a misspelt name searches roads without complaint.
    MapLayer &layer(const char *name)
    {
        const QString n = QString::fromLatin1(name);
        return n == QLatin1String("parcels") ? mParcels : n == QLatin1String("wells") ? mWells : mRoads;
    }
};

// Builds a QPolygonF from a brace list so that cases can write lines and polygons inline. The last
// point is not joined back to the first.
QPolygonF ring(std::initializer_list<QPointF> points)
{
    return QPolygonF(points);
}

} // namespace

TEST_F(SearchTest, MethodCodesOnEachKindOfLayer)
{
    // A horizontal line at y = 5 running from x = -1 to 25; the cases expect it to cross parcels 1
    // and 2.
    const Line acrossParcels(ring({QPointF(-1, 5), QPointF(25, 5)}));
    // A right triangle with its corner at (-1, -1) and legs 36 long, so its long side runs along x
    // + y = 34.
    const Polygon triangle(ring({QPointF(-1, -1), QPointF(35, -1), QPointF(-1, 35)}));
    // Each case gives a layer, a search shape, a method code, the expected feature ids in
    // ascending order and a description. The edge cases pin down the rules: a point on an edge or
    // in a hole is not contained, and bounds that only touch a rectangle meet it but are not
    // within it. A rectangle of no size acts as its point, and a null Shape finds nothing.
    const struct
    {
        const char *layer;
        Shape shape;
        int method;
        std::vector<int> ids;
        const char *what;
    } cases[] = {
        {"parcels", Point(5, 5), 12, {1}, "point inside a polygon"},
        {"parcels", Point(10, 5), 12, {}, "a point on the edge is not contained"},
        {"parcels", Point(47, 47), 12, {}, "a point in a hole is not contained"},
        {"parcels", Point(50, 58), 12, {4}, "a point in the ring around the hole"},
        {"parcels", Rectangle(5, 25, 25, 5), 11, {1, 2, 3}, "rectangle touching three parcels"},
        {"parcels", Rectangle(12, 18, 18, 12), 11, {}, "rectangle between parcels"},
        {"parcels", Rectangle(-1, 31, 31, -1), 9, {1, 2, 3}, "rectangle containing three parcels"},
        {"parcels", Rectangle(-1, 31, 25, -1), 9, {1, 3}, "rectangle cutting parcel 2"},
        {"parcels", Rectangle(-1, 31, 25, -1), 6, {1, 2, 3}, "intersects also the cut one"},
        {"parcels", triangle, 11, {1, 2, 3}, "polygon"},
        {"parcels", triangle, 9, {1}, "polygon containing only parcel 1"},
        {"parcels", acrossParcels, 2, {1, 2}, "line across two parcels"},
        {"wells", Rectangle(0, 10, 30, 0), 9, {1, 2}, "wells inside a rectangle"},
        {"wells", Polygon(test::square(40, 40, 20)), 6, {3, 4}, "wells meeting a polygon"},
        {"roads", Rectangle(0, 10, 10, 0), 11, {1}, "road crossing a rectangle"},
        {"roads", Rectangle(0, 10, 10, 0), 9, {}, "no road lies wholly inside"},
        {"roads", Line(ring({QPointF(0, -5), QPointF(80, -5)})), 2, {2}, "line crossing a road"},
        {"roads", Rectangle(65, 20, 75, -5), 11, {3}, "one part of a two-part road"},
        {"parcels", Rectangle(5, 5, 5, 5), 11, {1}, "a rectangle of no size acts as its point"},
        // Features whose bounds touch the rectangle's edge: they meet it but do not lie within it.
        {"wells", Rectangle(5, 10, 25, 5), 11, {1, 2}, "wells on the rectangle's edge meet it"},
        {"wells", Rectangle(5, 10, 25, 5), 9, {}, "wells on the rectangle's edge are not within it"},
        {"roads", Rectangle(60, 10, 70, 0), 9, {}, "a road along the rectangle's edge is not within it"},
        {"roads", Rectangle(60, 10, 70, 0), 6, {3}, "a road along the rectangle's edge meets it"},
        {"parcels", Rectangle(0, 10, 10, 0), 9, {1}, "a rectangle as large as a parcel holds it"},
        {"parcels", Shape(), 11, {}, "no shape finds nothing"},
    };
    for (const auto &c : cases) {
        // An empty QString means no attribute expression, so only the shape and the method decide
        // the result.
        FeatureSetPtr found = layer(c.layer).SearchShape(c.shape, c.method, QString());
        // Even a search that finds nothing must return a feature set, never a null pointer.
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(test::idsOf(found), c.ids) << c.what;
    }
}

TEST_F(SearchTest, ResultStandsOnItsFirstFeatureInDataSetOrder)
{
    // A rectangle far larger than the data holds every parcel. Reading a field right after the
    // search shows the set is positioned on its first feature, id 1.
    FeatureSetPtr found = mParcels.SearchShape(Rectangle(-100, 200, 200, -100), 9, QString());
    EXPECT_EQ(found->Fields(QStringLiteral("featureid")).Value().toInt(), 1);
    EXPECT_EQ(test::idsOf(found), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(SearchTest, ExpressionNarrowsASpatialSearch)
{
    const Rectangle all(-100, 200, 200, -100);
    // The spatial search finds all five parcels, and the expression then keeps those with AREA
    // under 300: ids 1, 2 and 5.
    EXPECT_EQ(test::idsOf(mParcels.SearchShape(all, 11, QStringLiteral("AREA < 300"))), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(test::idsOf(mWells.SearchByDistance(Point(0, 0), 40, QStringLiteral("DEPTH > 20"))),
              (std::vector<int>{2}));
    EXPECT_THROW(mParcels.SearchShape(all, 11, QStringLiteral("AREA <")), ExpressionError);
    // The unknown field name is reported even though a null shape matches nothing, so the
    // expression is checked before, or apart from, any match.
    EXPECT_THROW(mParcels.SearchShape(Shape(), 11, QStringLiteral("nosuch = 1")), ExpressionError)
        << "a bad expression is reported even when no shape matches";
}

TEST_F(SearchTest, WithinDistance)
{
    const struct
    {
        const char *layer;
        Shape shape;
        double distance;
        std::vector<int> ids;
        const char *what;
    } cases[] = {
        {"wells", Point(0, 0), 0.05, {}, "nothing that close"},
        {"wells", Point(5, 5.04), 0.05, {1}, "a pick at 0.05 map units"},
        {"wells", Point(15, 5), 10, {1, 2}, "both ends exactly at the distance"},
        {"parcels", Point(15, 5), 5, {1, 2}, "distance to polygon edges"},
        {"parcels", Point(15, 5), 4.9, {}, "just short of both"},
        {"roads", Point(5, 0), 1, {2}, "near a line's end"},
        {"parcels", Point(5, 5), 0, {1}, "distance 0 inside"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::idsOf(layer(c.layer).SearchByDistance(c.shape, c.distance, QString())), c.ids) << c.what;

    // The distance may be given as text, which is parsed as a number.
    EXPECT_EQ(test::idsOf(mWells.SearchByDistance(Point(5, 5.04), QStringLiteral("0.05"), QString())),
              (std::vector<int>{1}))
        << "the distance as typed text";
    // Text that is not a number and a negative distance both throw MapError.
    EXPECT_THROW(mWells.SearchByDistance(Point(5, 5), QStringLiteral("ten"), QString()), MapError);
    EXPECT_THROW(mWells.SearchByDistance(Point(5, 5), -1.0, QString()), MapError);
}

TEST_F(SearchTest, FeatureSetAsSearchShapeIsTheUnionOfItsShapes)
{
    // Parcels 1 and 2 picked: the wells inside either of them, the roads meeting them.
    FeatureSetPtr picked = mParcels.SearchExpression(QStringLiteral("CODE <= 20"));
    // The cursor is moved to the last feature, yet the searches below still use both picked
    // parcels. A feature set used as a shape stands for the union of all its features, not only
    // the current one.
    picked->MoveLast();
    EXPECT_EQ(test::idsOf(mWells.SearchShape(picked, 9, QString())), (std::vector<int>{1, 2}));
    EXPECT_EQ(test::idsOf(mRoads.SearchShape(picked, 6, QString())), (std::vector<int>{1}));
    EXPECT_EQ(test::idsOf(mWells.SearchByDistance(picked, 0, QString())), (std::vector<int>{1, 2}));

    // The picked parcels contain themselves and nothing else of their layer.
    FeatureSetPtr strip = mParcels.SearchShape(Rectangle(-1, 11, 31, -1), 9, QString());
    ASSERT_EQ(strip->Count(), 2);
    EXPECT_EQ(test::idsOf(mParcels.SearchShape(strip, 9, QString())), (std::vector<int>{1, 2}));

    // A set of points: a well in parcel 4's hole meets no parcel.
    FeatureSetPtr wells = mWells.Records();
    EXPECT_EQ(test::idsOf(mParcels.SearchShape(wells, 6, QString())), (std::vector<int>{1, 2, 4}));

    // An empty pick finds nothing, and a null set likewise.
    FeatureSetPtr nothing = mParcels.SearchExpression(QStringLiteral("CODE > 1000"));
    // An empty pick and a null pointer both give a non-null, empty result.
    EXPECT_EQ(mWells.SearchShape(nothing, 11, QString())->Count(), 0);
    EXPECT_EQ(mWells.SearchShape(FeatureSetPtr(), 11, QString())->Count(), 0);
}

TEST_F(SearchTest, UnknownMethodAndMissingDataSetAreErrors)
{
    // Method code 7 is not one the layer accepts.
    EXPECT_THROW(mParcels.SearchShape(Point(5, 5), 7, QString()), MapError);
    // A layer with no data set throws on every search and on Records(), and reports shape type 0
    // and an empty name.
    MapLayer empty;
    EXPECT_THROW(empty.SearchExpression(QString()), MapError);
    EXPECT_THROW(empty.Records(), MapError);
    EXPECT_EQ(empty.shapeType(), 0);
    EXPECT_EQ(empty.Name(), QString());
}

TEST_F(SearchTest, LayerNameFollowsItsDataSet)
{
    MapLayer river;
    // Setting a data set renames the layer and resets its shape type. Here a line data set also
    // gives the layer a line symbol.
    river.setDataSet(mConnection.FindGeoDataset(QStringLiteral("roads")));
    EXPECT_EQ(river.Name(), QStringLiteral("roads"));
    EXPECT_EQ(river.shapeType(), ShapeTypeLine);
    EXPECT_EQ(river.symbol().SymbolType(), SymbolTypeLine);
    river.setDataSet(mConnection.FindGeoDataset(QStringLiteral("wells")));
    EXPECT_EQ(river.Name(), QStringLiteral("wells"));
    EXPECT_EQ(river.shapeType(), ShapeTypePoint);
}

TEST_F(SearchTest, FeaturesInForDrawing)
{
    const DataSet &data = *mParcels.dataSet();
    // featuresIn returns zero-based indexes, so parcel id 1 shows up as 0.
    EXPECT_EQ(data.featuresIn(Rectangle(-5, 15, 15, -5)), (std::vector<int>{0}));
    EXPECT_EQ(data.featuresIn(Rectangle(-5, 115, 115, -5)), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(data.featuresIn(Rectangle(500, 600, 600, 500)).empty());
}
