/*
 * Checks the plain feature record viewer and the attribute text it shows. Each fixture test
 * narrows a layer of the sample basin to a result, opens the viewer modally, and checks its list,
 * text, print button and effects on the map. A tracking draw log made with the fixture counts
 * green draws of the shown feature, and each MapDrawCounts object counts flashes and redraws from
 * the moment it is made. One test builds a small shapefile with shapelib to check
 * featureAttributeText on its own, without a viewer.
 */
#include "tests/viewer/recordviewerfixture.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/common/trackingdrawlog.h"

#include "viewer/records/frmviewrecord.h"
#include "viewer/records/recordview.h"

#include "platform/map/dataset.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include <shapefil.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

// Indexes in the map's layer list.
constexpr int kTowns = 4;
constexpr int kRoads = 5;
constexpr int kParks = 23;

using test::listTexts;

/// The main window on a copy of the sample basin; viewers are opened on a layer result as the
/// searches do.
struct FeatureViewer : test::RecordViewerFixture<frmViewRecord>
{
    // Built with the fixture, so it logs every tracking-layer draw from the start of the test.
    korvis::test::TrackingDrawLog drawLog{map()};

    /// A view inside the full extent on every side.
    map::Rectangle zoomedIn()
    {
        map::Rectangle view = map().FullExtent();
        view.scale(0.5);
        return view;
    }

    int greenCalls() const
    {
        // Counts only feature-set draws in green (0, 128, 0), the colour the shown feature is
        // drawn in.
        int n = 0;
        for (const auto &call : drawLog.calls())
            n += call.featureSet && call.color == QColor(0, 128, 0);
        return n;
    }
};

} // namespace

TEST_F(FeatureViewer, ListsTheResultAndShowsTheFirstFeatureAtOnce)
{
    // The list shows these ids ascending, whatever order the expression names them in.
    search(kTowns, QStringLiteral("featureid = 5 or featureid = 1 or featureid = 3"));
    map().setExtent(zoomedIn());
    // Created after the extent is set, so only the viewer's own flashes are counted.
    korvis::test::MapDrawCounts counts(map());
    show([&](frmViewRecord &v) {
        EXPECT_EQ(v.Caption(), QStringLiteral("Towns Browser"));
        EXPECT_EQ(listTexts(v.lstListBox), (QStringList{"1", "3", "5"}));
        EXPECT_EQ(v.lstListBox->currentRow(), 0);
        ASSERT_TRUE(ViewedFeatures);
        EXPECT_EQ(ViewedFeatures->Fields(QStringLiteral("featureid")).Value().toInt(), 1);
        EXPECT_TRUE(v.Text().startsWith(QStringLiteral("featureid: 1\r\nName: ")));
        EXPECT_TRUE(v.Text().endsWith(QStringLiteral("\r\n")));
        EXPECT_EQ(v.Text().count(QStringLiteral("\r\n")), 5);  // one line per stored field
        EXPECT_TRUE(v.cmdPrint->isEnabled());
        // Zoomed in on every side: the full view comes back; the feature is drawn and flashed.
        EXPECT_EQ(map().Extent(), map().FullExtent());
        EXPECT_EQ(greenCalls(), 1);
        // Each flash of the shown feature counts 3 here, one on showing, one on each row change
        // and one on each Flash press, giving 3, then 6, then 9.
        EXPECT_EQ(counts.flashes, 3);

        v.lstListBox->setCurrentRow(2);
        EXPECT_EQ(ViewedFeatures->Fields(QStringLiteral("featureid")).Value().toInt(), 5);
        EXPECT_TRUE(v.Text().startsWith(QStringLiteral("featureid: 5\r\n")));
        EXPECT_EQ(counts.flashes, 6);
        v.CMDFlash->click();
        EXPECT_EQ(counts.flashes, 9);
    });
    EXPECT_TRUE(services.messages.texts().isEmpty());
    // Closed: the shown feature stays green and the result stays for the Feature Browser tool.
    EXPECT_FALSE(ui::Forms::isLoaded<frmViewRecord>());
    ASSERT_TRUE(ViewedFeatures);
    ASSERT_TRUE(ResultFeatures);
    EXPECT_EQ(ResultFeatures->Count(), 3);
    // Redrawing after close still draws exactly one green feature, the last one shown.
    map().TrackingLayer().Refresh(true);
    EXPECT_EQ(greenCalls(), 1);
}

TEST_F(FeatureViewer, KeepsAViewThatSharesAnEdgeWithTheFullExtent)
{
    search(kTowns, QStringLiteral("featureid = 2"));
    const map::Rectangle full = map().FullExtent();
    struct Case
    {
        const char *name;
        map::Rectangle view;
        bool reset;
    };
    const map::Rectangle in = zoomedIn();
    // Only a view inside the full extent on all four sides is reset to it; sharing any one edge
    // keeps the view as set.
    const std::vector<Case> cases = {
        {"all edges inside", in, true},
        {"top shared", map::Rectangle(in.Left(), full.Top(), in.Right(), in.Bottom()), false},
        {"left shared", map::Rectangle(full.Left(), in.Top(), in.Right(), in.Bottom()), false},
        {"bottom shared", map::Rectangle(in.Left(), in.Top(), in.Right(), full.Bottom()), false},
        {"right shared", map::Rectangle(in.Left(), in.Top(), full.Right(), in.Bottom()), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        map().setExtent(c.view);
        show([&](frmViewRecord &) { EXPECT_EQ(map().Extent(), c.reset ? full : c.view); });
    }
}

TEST_F(FeatureViewer, MeasureFieldsCarryTheirUnitsInTableOrder)
{
    struct Case
    {
        int index;
        QStringList fields;  // measure fields in table order
        QStringList units;
    };
    const std::vector<Case> cases = {
        {kRoads, {"LENGTH"}, {" kilometers"}},
        {kParks, {"AREA", "PERIMETER"}, {" sq. kilometers", " kilometers"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        search(c.index, QStringLiteral("featureid = 1"));
        show([&](frmViewRecord &v) {
            int at = -1;
            for (int i = 0; i < c.fields.size(); ++i) {
                const QString value = ViewedFeatures->Fields(c.fields[i]).valueText();
                const QString line = c.fields[i] + QStringLiteral(": ") + value + c.units[i] + QStringLiteral("\r\n");
                // at starts at -1, so the first line must be found. Each later line must be found
                // past the one before, and the -1 that indexOf returns for a missing line fails
                // too.
                const int found = int(v.Text().indexOf(line));
                EXPECT_GT(found, at) << line.toStdString();
                at = found;
            }
        });
    }
}

TEST(FeatureAttributeText, UnitsFollowOnlyTheExactUpperCaseNames)
{
    // The data set is written into the scoped test directory, which the later open finds through
    // QDir::current.
    test::ScopedTestDir dir;
    // A small line data set whose field names differ from the measure names only in case.
    SHPHandle shp = SHPCreate("roads", SHPT_ARC);
    DBFHandle dbf = DBFCreate("roads");
    ASSERT_TRUE(shp && dbf);
    DBFAddField(dbf, "Length", FTDouble, 12, 1);
    DBFAddField(dbf, "LENGTH", FTDouble, 12, 1);
    DBFAddField(dbf, "Area", FTDouble, 12, 1);
    DBFAddField(dbf, "NOTE", FTString, 10, 0);
    double x[] = {0, 10};
    double y[] = {0, 5};
    SHPObject *line = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
    // Index -1 appends the shape as record 0, which the attribute writes then fill.
    SHPWriteObject(shp, -1, line);
    SHPDestroyObject(line);
    DBFWriteDoubleAttribute(dbf, 0, 0, 2.5);
    DBFWriteDoubleAttribute(dbf, 0, 1, 7.5);
    DBFWriteDoubleAttribute(dbf, 0, 2, 1.5);
    DBFWriteNULLAttribute(dbf, 0, 3);
    SHPClose(shp);
    DBFClose(dbf);

    auto set = map::FeatureSet::create(map::DataSet::open(QDir::current().filePath(QStringLiteral("roads.shp"))), {0});
    set->MoveFirst();
    // Only the exact upper-case LENGTH gets kilometers, and Area gets no unit even though area
    // units are given. The Null NOTE field prints nothing after its colon.
    EXPECT_EQ(featureAttributeText(set, AttributeUnits{QStringLiteral(" sq. kilometers")}),
              QStringLiteral("Length: 2.5\r\nLENGTH: 7.5 kilometers\r\nArea: 1.5\r\nNOTE: \r\n"));
    // Past the only record, the text is empty.
    set->MoveNext();
    EXPECT_EQ(featureAttributeText(set, AttributeUnits{}), QString());
}

TEST_F(FeatureViewer, ZoomToGraphicMeetsASmallFeatureHalfWay)
{
    search(kTowns, QStringLiteral("featureid = 2"));
    show([&](frmViewRecord &v) {
        const map::Point p = *ViewedFeatures->shape().asPoint();
        // A box 2 units wide and 20 tall around the town point; rectangles take left, top, right,
        // bottom, with top above bottom.
        const map::Rectangle box(p.X() - 1, p.Y() + 10, p.X() + 1, p.Y() - 10);
        map::Rectangle view = map().Extent();
        for (int press = 0; press < 2; ++press) {
            v.cmdZOOM->click();
            // Each press moves every edge half way from the view toward the box: a left edge at 0
            // with the box's at 100 becomes 50, then 75.
            view = map::Rectangle((box.Left() + view.Left()) / 2, (box.Top() + view.Top()) / 2,
                                  (box.Right() + view.Right()) / 2, (box.Bottom() + view.Bottom()) / 2);
            EXPECT_EQ(map().Extent(), view) << "press " << press + 1;
        }
        // The shown feature is still there to flash.
        korvis::test::MapDrawCounts counts(map());
        v.CMDFlash->click();
        EXPECT_EQ(counts.flashes, 3);
    });
    EXPECT_EQ(services.screen.changes().back(), ui::Pointer::Default);
}

TEST_F(FeatureViewer, ZoomToGraphicTakesAFeatureWiderThanTheViewAsItIs)
{
    search(kRoads, QStringLiteral("featureid = 1"));
    show([&](frmViewRecord &v) {
        const map::Rectangle box = ViewedFeatures->shape().Extent();
        ASSERT_GT(box.Width(), 0);
        map::Rectangle view = box;
        // Narrower than the road but taller: the box is not smaller both ways.
        view.setLeft(box.Left() + box.Width() / 4);
        view.setRight(box.Right() - box.Width() / 4);
        view.setTop(box.Top() + 1000);
        view.setBottom(box.Bottom() - 1000);
        map().setExtent(view);
        v.cmdZOOM->click();
        // Because the box does not fit inside the view both ways, zooming sets the extent to the
        // box exactly.
        EXPECT_EQ(map().Extent(), box);
    });
}

TEST_F(FeatureViewer, ZoomOutAndFullExtent)
{
    search(kTowns, QStringLiteral("featureid = 2"));
    show([&](frmViewRecord &v) {
        const map::Rectangle start = zoomedIn();
        map().setExtent(start);
        v.CMDZoomOut->click();
        v.CMDZoomOut->click();
        // Two presses give 2.25 times the size, so each zoom-out scales width and height by 1.5;
        // the tolerance is relative.
        EXPECT_NEAR(map().Extent().Width(), start.Width() * 2.25, start.Width() * 1e-9);
        EXPECT_NEAR(map().Extent().Height(), start.Height() * 2.25, start.Height() * 1e-9);
        korvis::test::MapDrawCounts counts(map());
        v.CMDFullExtent->click();
        EXPECT_EQ(map().Extent(), map().FullExtent());
        // Full extent must redraw the map or its tracking layer at least once.
        EXPECT_GT(counts.trackingRefreshes + counts.redraws, 0);
    });
}

TEST_F(FeatureViewer, AnIdTheLayerDoesNotHoldIsReportedAndChangesNothing)
{
    // An id no feature has, and the empty entry of a feature whose data set gives it no id (a
    // stored featureid that is Null, repeated or no whole number).
    for (const QString &id : {QStringLiteral("999"), QString()}) {
        SCOPED_TRACE(id.toStdString());
        search(kTowns, QStringLiteral("featureid = 2"));
        show([&](frmViewRecord &v) {
            const QString before = v.Text();
            const map::Rectangle view = zoomedIn();
            map().setExtent(view);
            // The extra id is appended after the search result so that row 1 reaches the failed
            // lookup. The message runs the id on after the text, so with the empty id the text
            // ends in the colon and space.
            v.lstListBox->addItem(id);
            services.messages.clear();
            v.lstListBox->setCurrentRow(1);
            EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No Record Found for Feature ID: ") + id});
            EXPECT_FALSE(v.cmdPrint->isEnabled());
            EXPECT_EQ(v.Text(), before);
            // A failed lookup touches neither the text nor the map extent.
            EXPECT_EQ(map().Extent(), view);
            // Nothing shown: the map buttons that need a feature do nothing.
            korvis::test::MapDrawCounts counts(map());
            v.CMDFlash->click();
            v.cmdZOOM->click();
            EXPECT_EQ(counts.flashes, 0);
            EXPECT_EQ(map().Extent(), view);
        });
    }
}

TEST_F(FeatureViewer, AnEmptyResultOpensAnEmptyList)
{
    // No feature has this id, so the result is empty.
    search(kTowns, QStringLiteral("featureid = 99999"));
    show([&](frmViewRecord &v) {
        EXPECT_EQ(v.lstListBox->count(), 0);
        EXPECT_EQ(v.Caption(), QStringLiteral("Towns Browser"));
        EXPECT_TRUE(v.Text().isEmpty());
        // With no rows nothing is shown, ViewedFeatures stays unset, and no message is raised.
        EXPECT_FALSE(ViewedFeatures);
    });
    EXPECT_TRUE(services.messages.texts().isEmpty());
}
