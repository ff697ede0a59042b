/*
 * Tests the generated pictures: splash, logo, icon, legend and toolbar images, and the diagram
 * pictures. It checks their sizes, that repeated calls give equal images, and that the splash
 * stays light under the texts its window places on it. writeArtwork must write every picture and a
 * diagram button table into a folder, and must fail when that place is a file. Two helpers read
 * pixels directly: isCalmGround checks grey level over a rectangle, and opaquePixels counts pixels
 * by alpha.
 */
#include "shared/artwork.h"
#include "shared/diagramart.h"
#include "shared/layertable.h"

#include "tests/common/testdir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace korvis::shared;

namespace {

/// Whether every pixel of the rectangle is light enough for black text to read on it.
bool isCalmGround(const QImage &image, const QRect &rect)
{
    // QRect's bottom and right are inclusive (top + height - 1), so <= visits exactly the
    // rectangle.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // qGray runs from 0 (black) to 255; anything darker than 200 counts as too busy for
            // black text.
            if (qGray(image.pixel(x, y)) < 200)
                return false;
        }
    }
    return true;
}

int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels more than half opaque count; this is used to reject nearly empty icons.
            if (qAlpha(image.pixel(x, y)) > 128)
                ++count;
        }
    }
    return count;
}

} // namespace

TEST(Artwork, PictureSizes)
{
    EXPECT_EQ(splashPicture().size(), QSize(800, 304));
    EXPECT_EQ(logoPicture().size(), QSize(146, 138));
    EXPECT_EQ(windowIcon().size(), QSize(32, 32));
    // Valid legend indexes run from 0 to kLayerCount - 1; one step outside at either end gives a
    // null image.
    for (int i = 0; i < kLayerCount; ++i)
        EXPECT_EQ(legendPicture(i).size(), QSize(32, 32)) << i;
    EXPECT_TRUE(legendPicture(-1).isNull());
    EXPECT_TRUE(legendPicture(kLayerCount).isNull());
}

TEST(Artwork, SplashLeavesCalmGroundUnderItsTexts)
{
    // The splash window stretches the picture over its client area at 15 twips a pixel, shifted by
    // (-90, -15) twips; its progress bar, its labels and its two texts lie on these pixels.
    const QImage splash = splashPicture();
    // Converts a control's twips to splash pixels, undoing the (-90, -15) shift and using integer
    // division. The progress bar (4320, 510, 6300, 450) becomes x 4410/15 = 294, y 525/15 = 35,
    // and 420 by 30 pixels.
    auto pixels = [](int left, int top, int width, int height) {
        return QRect((left + 90) / 15, (top + 15) / 15, width / 15, height / 15);
    };
    EXPECT_TRUE(isCalmGround(splash, pixels(4320, 510, 6300, 450)));   // progress bar frame
    EXPECT_TRUE(isCalmGround(splash, pixels(6315, 990, 2475, 240)));   // "Load Status..."
    EXPECT_TRUE(isCalmGround(splash, pixels(4305, 1020, 345, 225)));   // "0%"
    EXPECT_TRUE(isCalmGround(splash, pixels(10155, 1050, 600, 255)));  // "100%"
    EXPECT_TRUE(isCalmGround(splash, pixels(150, 3600, 9705, 300)));   // welcome
    EXPECT_TRUE(isCalmGround(splash, pixels(135, 3960, 10530, 495)));  // disclaimer
    // ...and is a picture elsewhere, not an empty ground.
    EXPECT_FALSE(isCalmGround(splash, QRect(0, 0, 270, 230)));
}

TEST(Artwork, ToolbarImagesForEveryKeyOfBothPrograms)
{
    const QStringList viewer = viewerToolbarImageKeys();
    const QStringList update = updateToolbarImageKeys();
    EXPECT_EQ(viewer.size(), 15);
    EXPECT_EQ(update.size(), 7);
    EXPECT_EQ(viewer.first(), "Points");
    EXPECT_EQ(viewer.last(), "PrintMap");
    EXPECT_EQ(update[4], "ZoomGraphic");

    std::set<QByteArray> distinct;
    // The viewer keys plus "ZoomGraphic" from the update list, so that picture must also differ
    // from every viewer picture.
    QStringList all = viewer;
    all << "ZoomGraphic";
    for (const QString &key : all) {
        const QImage image = toolbarImage(key);
        ASSERT_EQ(image.size(), QSize(16, 16)) << key.toStdString();
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_GT(opaquePixels(image), 20) << key.toStdString();
        // Each alpha is at most 255, so a sum below 510 means at least one top corner is not fully
        // opaque.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)) + qAlpha(image.pixel(15, 0)) < 510, true) << key.toStdString();
        // All images are 16 by 16 in the same format here, so equal bytes mean equal pictures, and
        // the set size counts distinct ones.
        distinct.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), size_t(all.size())) << "two keys share one picture";
    for (const QString &key : update)
        EXPECT_EQ(toolbarImage(key).size(), QSize(16, 16));
    EXPECT_TRUE(toolbarImage("NoSuchKey").isNull());
    // A key that differs only by case from "Points" finds nothing.
    EXPECT_TRUE(toolbarImage("points").isNull()); // keys are compared exactly
}

TEST(Artwork, LegendPicturesShowTheLayersSymbols)
{
    struct Case
    {
        const char *key;
        QPoint at;
        QColor expected;
    };
    // Filled symbols show their colour in the middle; hollow ones their outline at the square's
    // edge and the white ground inside.
    const Case cases[] = {
        {"georef", {16, 16}, QColor(0, 255, 0)},
        {"towns", {16, 16}, QColor(255, 0, 0)},
        {"mills", {16, 16}, QColor(0, 0, 255)},
        {"ehydro", {16, 16}, QColor(255, 0, 0)},
        {"lakes", {16, 16}, QColor(0, 255, 255)},
        {"kel", {16, 16}, QColor(255, 255, 255)},
        {"parks", {16, 16}, QColor(255, 255, 255)},
    };
    // Filled symbols such as towns or lakes show their colour at the centre (16,16). Hollow kel
    // and parks show white there, and every picture has a white corner.
    for (const Case &c : cases) {
        const QImage picture = legendPicture(layerIndex(c.key));
        EXPECT_EQ(QColor(picture.pixel(c.at)), c.expected) << c.key;
        EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(Qt::white)) << c.key; // white ground
    }

    // A hollow boundary shows its outline colour somewhere.
    for (const char *key : {"mnrdist", "wmu", "fma", "parks", "quarternary", "tertiary"}) {
        const QImage picture = legendPicture(layerIndex(key));
        const QColor outline = *findLayer(key)->symbol.outlineColor;
        bool found = false;
        // The scan stops at the first pixel of the layer's outline colour.
        for (int y = 0; y < 32 && !found; ++y) {
            for (int x = 0; x < 32 && !found; ++x)
                found = QColor(picture.pixel(x, y)) == outline;
        }
        EXPECT_TRUE(found) << key;
    }

    // No two layers of different symbols share a picture.
    EXPECT_NE(legendPicture(layerIndex("actmines")), legendPicture(layerIndex("potmines")));
    EXPECT_NE(legendPicture(layerIndex("rail")), legendPicture(layerIndex("powerln")));
}

TEST(Artwork, SamePicturesEveryTime)
{
    // QImage equality compares pixels, so these show that the pictures are generated the same way
    // each time.
    EXPECT_EQ(splashPicture(), splashPicture());
    EXPECT_EQ(logoPicture(), logoPicture());
    EXPECT_EQ(toolbarImage("FlowCharts"), toolbarImage("FlowCharts"));
    EXPECT_EQ(legendPicture(2), legendPicture(2));
    // Index 12 is flow43 in the order of diagramWindows, one of the windows with the most buttons.
    const DiagramWindow &diagram = diagramWindows()[12];
    EXPECT_EQ(renderDiagram(diagram), renderDiagram(diagram));
}

TEST(Artwork, WritesEveryPictureIntoAFolder)
{
    korvis::test::ScopedTestDir dir;
    const QString folder = QString::fromStdString((dir.path() / "pictures").string());
    writeArtwork(folder);

    const QDir out(folder);
    EXPECT_EQ(QImage(out.filePath("splash.png")).size(), QSize(800, 304));
    EXPECT_EQ(QImage(out.filePath("logo.png")).size(), QSize(146, 138));
    for (int i = 0; i < kLayerCount; ++i)
        EXPECT_EQ(QImage(out.filePath(legendPictureFileName(i))).size(), QSize(32, 32)) << i;
    // The number in a legend file name is one more than its index: index 30 gives
    // "legend_31_lakes.png".
    EXPECT_EQ(legendPictureFileName(30), "legend_31_lakes.png");
    for (const QString &key : viewerToolbarImageKeys() + updateToolbarImageKeys())
        EXPECT_EQ(QImage(out.filePath(toolbarImageFileName(key))).size(), QSize(16, 16)) << key.toStdString();
    for (int code : {51, 52, 53})
        EXPECT_FALSE(QImage(out.filePath(QString("pointer_%1.png").arg(code))).isNull()) << code;
    for (const DiagramWindow &diagram : diagramWindows()) {
        const QImage picture(out.filePath(diagram.name + ".png"));
        // Diagram pictures are drawn at 15 twips a pixel, so their size is the client area divided
        // by 15.
        EXPECT_EQ(picture.size(), diagram.clientArea / 15) << diagram.name.toStdString();
    }

    // The button table: a header, then one line per button of every diagram.
    QFile table(out.filePath("diagram_buttons.csv"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QTextStream(&table).readAll().split('\n', Qt::SkipEmptyParts);
    size_t buttons = 0;
    for (const DiagramWindow &diagram : diagramWindows())
        buttons += diagram.buttons.size();
    // One header line plus exactly one line per button of every diagram, hidden ones included.
    ASSERT_EQ(size_t(lines.size()), buttons + 1);
    EXPECT_EQ(lines[0], "window,index,caption,left,top,width,height,visible");
    // The first button of flow31, matching the rectangle fixed in the diagram tests.
    EXPECT_EQ(lines[1], "flow31,1,1,5595,5745,345,300,true");
    // Only caption, size and visibility are fixed here; the position is taken from the diagram
    // itself.
    EXPECT_TRUE(lines.contains(QStringLiteral("flow43,30,22b,%1,%2,405,300,true")
                                   .arg(findDiagramWindow("flow43")->button(30)->left)
                                   .arg(findDiagramWindow("flow43")->button(30)->top)));
}

TEST(Artwork, WritingIntoAPlaceThatIsAFileFails)
{
    korvis::test::ScopedTestDir dir;
    // The path exists as a plain file, so writing the folder there must throw std::runtime_error.
    std::ofstream(dir.file("occupied")) << "not a folder";
    EXPECT_THROW(writeArtwork(QString::fromStdString(dir.file("occupied").string())), std::runtime_error);
}
