#include "fixtures.h"

#include "platform/map/shape.h"

#include <gtest/gtest.h>

using namespace korvis::map;

TEST(Shape, RectangleEdgesScaleAndUnite)
{
    Rectangle r(100, 900, 10100, 100);  // left, top, right, bottom
    EXPECT_DOUBLE_EQ(r.Width(), 10000);
    EXPECT_DOUBLE_EQ(r.Height(), 800);

    // Scaling keeps the centre: 10000 x 8000 by 1.05 gives 10500 x 8400.
    Rectangle extent(0, 8000, 10000, 0);
    Rectangle copy = extent;
    copy.scale(1.05);
    EXPECT_DOUBLE_EQ(copy.Width(), 10500);
    EXPECT_DOUBLE_EQ(copy.Height(), 8400);
    EXPECT_DOUBLE_EQ(copy.Left(), -250);
    EXPECT_DOUBLE_EQ(copy.Top(), 8200);
    EXPECT_DOUBLE_EQ(extent.Width(), 10000) << "the original stays as it was";

    // Widening a zero-size rectangle at a point by a polygon's extent, whichever comes first.
    Rectangle point = Rectangle::atPoint(Point(-5, 50));
    const Rectangle polygon = Polygon(test::square(0, 0, 10)).Extent();
    Rectangle a = point;
    a.unite(polygon);
    Rectangle b = polygon;
    b.unite(point);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Rectangle(-5, 50, 10, 0));
}

TEST(Shape, ExtentsOfEachKind)
{
    EXPECT_EQ(Shape(Point(3, 4)).Extent(), Rectangle(3, 4, 3, 4));
    const Line line(QList<QPolygonF>{QPolygonF{QPointF(0, 0), QPointF(5, 2)}, QPolygonF{QPointF(-1, 7), QPointF(2, 3)}});
    EXPECT_EQ(line.Extent(), Rectangle(-1, 7, 5, 0));
    EXPECT_EQ(Shape(line).shapeType(), ShapeTypeLine);
    EXPECT_EQ(Shape(Rectangle(0, 1, 1, 0)).shapeType(), ShapeTypePolygon);
    EXPECT_TRUE(Shape().isNull());
    EXPECT_EQ(Shape().shapeType(), 0);
}

TEST(Shape, AreaAndPerimeterFromGeos)
{
    // A 20 x 20 square with a 5 x 5 hole; rings given in either orientation.
    const Polygon withHole(QList<QPolygonF>{test::square(40, 40, 20), test::square(45, 45, 5)});
    EXPECT_DOUBLE_EQ(withHole.Area(), 400 - 25);
    EXPECT_DOUBLE_EQ(withHole.Perimeter(), 80 + 20);
    // Two separate rings are two polygons, not a shell and a hole; an unclosed ring is closed.
    const Polygon two(QList<QPolygonF>{test::square(0, 0, 10),
                                       QPolygonF{QPointF(20, 0), QPointF(20, 10), QPointF(30, 10), QPointF(30, 0)}});
    EXPECT_DOUBLE_EQ(shapeArea(two), 200);
    EXPECT_DOUBLE_EQ(shapeArea(Rectangle(0, 8000, 10000, 0)), 8e7);
    EXPECT_DOUBLE_EQ(shapePerimeter(Line(QPolygonF{QPointF(0, 0), QPointF(3, 4)})), 5);
    EXPECT_DOUBLE_EQ(shapeArea(Point(1, 1)), 0);
    EXPECT_DOUBLE_EQ(shapeArea(Shape()), 0);
    // A degenerate ring (fewer than three distinct points) has no area rather than an error.
    EXPECT_DOUBLE_EQ(shapeArea(Polygon(QPolygonF{QPointF(0, 0), QPointF(1, 1), QPointF(0, 0)})), 0);
}
