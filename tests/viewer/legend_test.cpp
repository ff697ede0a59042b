/*
 * Checks two viewer forms. The legend form must list its 31 layers in a fixed order, each with its
 * own picture, and sit centred on the screen. The text viewer must size its text box from the
 * window's outer size, both through the static textBoxSize and when the shown window is moved.
 * Each form test creates RecordingServices before fetching the form, so the screen it is measured
 * against is the recorded one.
 */
#include "tests/common/qtprinters.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/twips.h"
#include "shared/artwork.h"
#include "viewer/workspace/frmlegend.h"
#include "viewer/workspace/frmviewtext.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::frmLegend;
using viewer::frmViewText;

TEST(Legend, ShowsThe31LayersInOrderEachWithItsPicture)
{
    // Made before the form is fetched, so the screen size the centring check reads comes from
    // these services.
    ui::RecordingServices services;
    frmLegend *legend = ui::Forms::get<frmLegend>();
    // Indexed by k - 1 in the loop below, so the order of this list is the order the legend must
    // show.
    const QStringList expected = {
        "Georeferences", "Stations", "Studies", "Stressors", "Towns", "Roads", "Powerlines", "Railways",
        "Mills - Forestry", "Active Mines", "Potential Mines", "Past Mines", "Mills - Mineral", "Dams", "Fire Towers",
        "Camps", "Existing Private Co-generating Sites", "Existing Private Hydro Sites", "Existing Rozariz Iriro Sites",
        "Potential Hydro Sites", "MNR District Boundaries", "Wildlife Management Unit Boundaries",
        "Forest Management Unit Boundaries", "Provincial Parks", "Quaternary Watershed Boundaries",
        "Terteriary Watershed Boundaries", "Tarrow River Basin Boundary", "Township Boundaries", "Lake Names", "Rivers",
        "Lakes",
    };
    EXPECT_EQ(legend->Caption(), QStringLiteral("Legend"));
    EXPECT_EQ(legend->ColumnHeaders, QStringList{QStringLiteral("Theme")});
    EXPECT_EQ(legend->ListView1->viewMode(), QListView::IconMode);
    ASSERT_EQ(legend->ListView1->count(), 31);
    ASSERT_EQ(legend->ImageList1.size(), 31);
    // k is the one-based layer number; the item, the image slot and legendPicture all take the
    // zero-based k - 1.
    for (int k = 1; k <= 31; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(legend->ListView1->item(k - 1)->text(), expected[k - 1]);
        EXPECT_FALSE(legend->ListView1->item(k - 1)->icon().isNull());
        // The stored image must equal the shared artwork for that slot, not merely be non-null as
        // the icon check allows.
        EXPECT_EQ(legend->ImageList1[k - 1], shared::legendPicture(k - 1));
    }
    // Centred on the screen.
    EXPECT_NEAR(legend->Left(), (services.screen.Width() - legend->Width()) / 2, ui::TwipsPerPixel);
    // One pixel, in twips, of slack on each axis allows for rounding when halving the leftover
    // space.
    EXPECT_NEAR(legend->Top(), (services.screen.Height() - legend->Height()) / 2, ui::TwipsPerPixel);
}

TEST(TextViewer, TextBoxFollowsTheOuterSizeAndNeverGoesNegative)
{
    using viewer::TextBoxSize;
    struct Case
    {
        double width, height;
        TextBoxSize expected;
    };
    // Each outer size loses 150 twips of width and 765 of height, clamped at zero: 6150 x 5100
    // gives 6000 x 4335, 151 x 766 gives 1 x 1, and 150 x 765 or anything smaller gives 0 x 0.
    const Case cases[] = {
        {6150, 5100, {6000, 4335}}, // the design's window
        {151, 766, {1, 1}},
        {150, 765, {0, 0}},
        {100, 300, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Checked as a static function, with no form loaded.
        EXPECT_EQ(frmViewText::textBoxSize(c.width, c.height), c.expected);
    }
}

TEST(TextViewer, IsFilledAndGrowsWithTheWindow)
{
    ui::RecordingServices services;
    frmViewText *viewer = ui::Forms::get<frmViewText>();
    // The design's own caption and label text, before any caller replaces them.
    EXPECT_EQ(viewer->Caption(), QStringLiteral("Form1"));
    EXPECT_EQ(viewer->lblTitle->text(), QStringLiteral("Label1"));
    EXPECT_TRUE(viewer->lblTitle->font().bold());

    // The callers' order: empty the box, caption, title, text.
    viewer->setText(QString());
    viewer->setCaption(QStringLiteral("Abstract"));
    viewer->lblTitle->setText(QStringLiteral("Abstract for Record #3"));
    const QString text = QStringLiteral("First line\r\nSecond line\r\n");
    viewer->setText(text);
    // Text() keeps the CR LF pairs it was given, while the box itself shows plain line feeds.
    EXPECT_EQ(viewer->Text(), text);
    EXPECT_EQ(viewer->txtText->toPlainText(), QStringLiteral("First line\nSecond line\n"));

    viewer->Show();
    // The box sits 240 twips down, under the title, at the design window's size from the first
    // case above.
    EXPECT_EQ(ui::twipsGeometry(*viewer->txtText), (ui::TwipsRect{0, 240, 6000, 4335}));
    viewer->Move(viewer->Left(), viewer->Top(), 9030, 6195);
    EXPECT_EQ(ui::twipsGeometry(*viewer->txtText), (ui::TwipsRect{0, 240, 9000, 5835}));
    // The title keeps its design width when the window grows; only the text box follows the new
    // size.
    EXPECT_EQ(ui::twipsGeometry(*viewer->lblTitle), (ui::TwipsRect{0, 0, 6015, 255}));

    // Never smaller than its minimum, so the box keeps a positive size.
    viewer->Move(viewer->Left(), viewer->Top(), 150, 150);
    // By the cases above, textBoxSize would give 0 x 0 for 150 x 150, so a positive box means the
    // window was held at a larger size.
    const ui::TwipsRect small = ui::twipsGeometry(*viewer->txtText);
    EXPECT_GT(small.width, 0);
    EXPECT_GT(small.height, 0);
}
