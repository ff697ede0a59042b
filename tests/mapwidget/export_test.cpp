/*
 * Tests MapControl's export to BMP and its printing against a fixed map. The fixture draws a blue
 * base square, and a magenta square from a handler on the tracking-layer draw, so a magenta pixel
 * proves the tracking pass is in the output. Export scales the pixel size by its factor and
 * refuses bad types, factors, sizes and paths by returning false and setting lastError. Printing
 * is checked through a recording printer, which keeps each document's pages and pictures.
 */
#include "fixtures.h"
#include "tests/common/testdir.h"

#include "platform/map/mapcontrol.h"
#include "tests/common/recorders.h"
#include "tests/common/trackingdrawlog.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::map;
using korvis::test::box;
using korvis::test::feature;

namespace {

/// A 200 x 100 map of one blue square (map 10..90), with a magenta selection square (map
/// 120..160 x 20..60) drawn in the tracking pass.
class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.resize(200, 100);
        // The base layer is added before the extent is set. The extent of 0..200 by 0..100 over a
        // 200 x 100 control gives one map unit per pixel at factor 1.
        map.Layers().Add(test::layerOf(test::writeDataSet("base", 23, {feature(box(10, 10, 90, 90))}), Qt::blue));
        // The handler runs on every tracking pass, including the ones that export and print make.
        QObject::connect(&map, &MapControl::AfterTrackingLayerDraw, [this] {
            Symbol magenta;
            magenta.setColor(QColor(255, 0, 255));
            map.DrawShape(Shape(Polygon(box(120, 20, 160, 60))), magenta);
        });
        map.setExtent(Rectangle(0, 100, 200, 0));
    }

    korvis::test::ScopedTestDir dir;
    MapControl map;
    // Members are built in declaration order, so the log is created after the map it takes.
    korvis::test::TrackingDrawLog drawLog{map};
};

TEST_F(ExportTest, ExportWritesABitmapOfLayersAndSelectionsAtTheScaleFactor)
{
    struct Case
    {
        double factor;
        QSize size;
    };
    for (const Case &c : {Case{1.0, {200, 100}}, Case{2.0, {400, 200}}, Case{0.5, {100, 50}}}) {
        ASSERT_TRUE(map.ExportMap(ExportTypeBmp, "map.bmp", c.factor)) << map.lastError().toStdString();
        QFile file("map.bmp");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(2), QByteArray("BM"));
        file.close();
        const QImage picture("map.bmp", "BMP");
        ASSERT_EQ(picture.size(), c.size);
        // Scales a sample point by the factor so that the same map points are checked at every
        // size; at 0.5, (140, 60) is read at pixel (70, 30).
        auto at = [&](double x, double y) { return picture.pixelColor(int(x * c.factor), int(y * c.factor)); };
        EXPECT_EQ(at(50, 50), QColor(Qt::blue));
        EXPECT_EQ(at(140, 60), QColor(255, 0, 255)); // the tracking pass is in the picture
        EXPECT_EQ(at(180, 10), QColor(Qt::white));
    }
    // Exporting does not disturb the picture on screen or its counts.
    EXPECT_EQ(drawLog.calls().size(), 1u);
}

TEST_F(ExportTest, ExportRefusesWhatItCannotDo)
{
    // Export type 2 is refused; only ExportTypeBmp is tested as working.
    EXPECT_FALSE(map.ExportMap(2, "map.bmp", 1.0));
    EXPECT_FALSE(map.lastError().isEmpty());
    EXPECT_FALSE(map.ExportMap(ExportTypeBmp, "map.bmp", 0.0));
    EXPECT_FALSE(map.ExportMap(ExportTypeBmp, "map.bmp", -1.0));
    // A factor of 1000 would make a 200,000 x 100,000 picture. Because every call so far failed,
    // no file may exist.
    EXPECT_FALSE(map.ExportMap(ExportTypeBmp, "map.bmp", 1000.0)); // 200,000 pixels wide
    EXPECT_FALSE(QFile::exists("map.bmp"));
    EXPECT_FALSE(map.ExportMap(ExportTypeBmp, "no such folder/map.bmp", 1.0));
    // The error names the path that could not be written.
    EXPECT_TRUE(map.lastError().contains("no such folder/map.bmp"));
}

TEST_F(ExportTest, PrintMapPutsThePictureOnOnePageKeepingItsProportions)
{
    ui::RecordingPrinter printer;
    ASSERT_TRUE(map.PrintMap(printer, "map1", "", false));
    ASSERT_EQ(printer.documents().size(), 1u);
    // Each PrintMap call makes one new document in the recorder.
    const auto &pages = printer.documents()[0].pages;
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].pictures.size(), 1u);
    const ui::PrintedPicture &picture = pages[0].pictures[0];
    // The 2:1 map fills the printable width, keeps its proportions and starts at the page's
    // top-left corner.
    EXPECT_DOUBLE_EQ(picture.rectTwips.width(), printer.ScaleWidth()); // a wide map fills the width
    EXPECT_NEAR(picture.rectTwips.width() / picture.rectTwips.height(), 2.0, 1e-9);
    EXPECT_EQ(picture.rectTwips.topLeft(), QPointF(0, 0));
    const QImage &image = picture.image;
    // A quarter across and half down falls on map point (50, 50), in the blue square. Seven tenths
    // across and six tenths down falls on (140, 60), in the magenta square.
    EXPECT_EQ(image.pixelColor(image.width() / 4, image.height() / 2), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(image.width() * 7 / 10, image.height() * 6 / 10), QColor(255, 0, 255));

    // Landscape turns the picture so the map's long side runs down the sheet.
    ASSERT_TRUE(map.PrintMap(printer, "map1", "", true));
    ASSERT_EQ(printer.documents().size(), 2u);
    const ui::PrintedPicture &turned = printer.documents()[1].pages[0].pictures[0];
    // In landscape the picture is turned, so its height is now twice its width.
    EXPECT_NEAR(turned.rectTwips.height() / turned.rectTwips.width(), 2.0, 1e-9);
}

} // namespace
