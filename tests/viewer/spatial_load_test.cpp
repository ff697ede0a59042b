/*
 * Checks the main window from its load to its resizing. The MainWindow fixture copies the sample
 * basin into a scoped directory, loads the splash form before the spatial form, and resets the
 * shared viewer globals afterwards, so each test starts from a fresh load. Tests read the layers,
 * lists and panel controls after load and drive the panel's handlers. They also check failure
 * paths: a missing data set, an index that cannot be built, a start reading begun on a file that
 * is not yet the catalogue, and a basin with no shape files. The last tests check the map's size
 * rules and the window's minimum size.
 */
#include "tests/common/qtprinters.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/twips.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/frmspatial.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::frmSpatial;

namespace {

// Layer names in the order the load puts them in the map; the missing-layer test relies on firet
// being at index 14.
const QStringList kKeys = {
    "georef",   "stations", "studys",   "stressors", "towns",       "m_roads",  "powerln",   "rail",
    "forestmills", "actmines", "potmines", "pastmine", "mills",      "dams",     "firet",     "camp",
    "enuco_ge", "enuhydro", "ehydro",   "potent",    "mnrdist",     "wmu",      "fma",       "parks",
    "quarternary", "tertiary", "kel",   "townships", "l_names",     "m_river",  "lakes",
};

QStringList entries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Returns the row numbers of the ticked entries, not their texts, for comparison with the visible
// layer indexes.
std::vector<int> checkedEntries(const QListWidget *list)
{
    std::vector<int> out;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            out.push_back(i);
    }
    return out;
}

struct MainWindow : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    // Globals set by the load outlive the window, so they are reset after each test.
    ~MainWindow() override { test::resetViewerState(); }

    frmSpatial *load(const QString &variant = QString())
    {
        // The variant picks another copy of the basin, such as one missing a data set; empty means
        // the plain sample.
        test::copySampleBasinHere(variant);
        // The splash form is loaded before the main window, as the start does.
        ui::Forms::get<shared::frmSplash>();
        return ui::Forms::get<frmSpatial>();
    }
};

} // namespace

TEST_F(MainWindow, LoadLeavesTheStartState)
{
    frmSpatial *w = load();
    EXPECT_TRUE(services.messages.texts().isEmpty());

    // Layers by index, and the window's references.
    auto &layers = w->Map1->Layers();
    ASSERT_EQ(layers.Count(), 31);
    std::vector<int> visible;
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(layers.Item(i)->Name(), kKeys[i]) << i;
        if (layers.Item(i)->Visible())
            visible.push_back(i);
    }
    // Layers 4 to 7, 26, 29 and 30 start visible, and the layer list's ticks below must match them
    // row for row.
    EXPECT_EQ(visible, (std::vector<int>{4, 5, 6, 7, 26, 29, 30}));
    EXPECT_EQ(viewer::GeorefLayer, layers.Item(0));
    EXPECT_EQ(w->LakesLayer, layers.Item(30));
    EXPECT_EQ(w->RiversLayer, layers.Item(29));
    EXPECT_EQ(w->TownsLayer, layers.Item(4));
    // The upper-case name still finds the l_names layer.
    EXPECT_EQ(w->scaleLayer(QStringLiteral("L_NAMES")), layers.Item(28));
    EXPECT_EQ(layers.Item(4)->symbol().Color(), QColor(255, 0, 0));
    EXPECT_EQ(layers.Item(4)->symbol().Style(), 1);
    EXPECT_EQ(layers.Item(23)->symbol().OutlineColor(), QColor(128, 64, 64));
    EXPECT_EQ(layers.Item(5)->symbol().Size(), 0.2);

    // The lists.
    ASSERT_EQ(w->lstCover->count(), 31);
    EXPECT_EQ(w->lstCover->item(0)->text(), QStringLiteral("Catalogue Spatial References"));
    EXPECT_EQ(w->lstCover->item(12)->text(), QStringLiteral("Mills - Mining"));
    EXPECT_EQ(checkedEntries(w->lstCover), (std::vector<int>{4, 5, 6, 7, 26, 29, 30}));
    EXPECT_EQ(w->lstCover->currentRow(), 0);
    const QStringList targets = entries(w->Combo2);
    ASSERT_EQ(targets.size(), 31);
    EXPECT_EQ(targets[0], QStringLiteral("Catalogue"));
    EXPECT_EQ(targets[12], QStringLiteral("Mills - Mineral"));
    const QStringList sources = entries(w->Combo1);
    // Combo1 has one more entry than there are layers, with Tool first, so each layer's entry sits
    // one row lower than in lstCover: the mills layer at row 12 there is at row 13 here.
    ASSERT_EQ(sources.size(), 32);
    EXPECT_EQ(sources[0], QStringLiteral("Tool"));
    EXPECT_EQ(sources[13], QStringLiteral("Mill(s) - Mining"));
    EXPECT_EQ(sources[15], QStringLiteral("Fire Towers(s)"));
    EXPECT_EQ(sources[7], QStringLiteral("Powerline(s)"));
    EXPECT_EQ(sources[27], QStringLiteral("Tarrow River Basin"));
    EXPECT_EQ(entries(w->List1), (QStringList{"shape contains feature", "shape and feature intersect",
                                              "shape is within [Search Distance] of feature"}));
    EXPECT_EQ(w->Combo2->currentText(), QStringLiteral("Catalogue"));
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("Tool"));
    EXPECT_EQ(w->List1->currentRow(), 0);

    // The panel's controls.
    EXPECT_EQ(w->Text1->text(), QStringLiteral("1000"));
    EXPECT_FALSE(w->Text1->isEnabled());
    EXPECT_FALSE(w->Label1->isEnabled());
    EXPECT_EQ(w->TXTFilter->text(), QStringLiteral("5"));
    EXPECT_FALSE(w->CHKfilter->isChecked());
    for (QWidget *c : std::initializer_list<QWidget *>{w->CHKfilter, w->TXTFilter, w->LBLfilter, w->cmdAll, w->CMDnone})
        EXPECT_TRUE(c->isEnabled()) << qPrintable(c->objectName());
    for (QCheckBox *box : {w->CHKbio, w->CHKgeo, w->CHKdev, w->CHKsoc, w->CHKtek}) {
        EXPECT_TRUE(box->isEnabled()) << qPrintable(box->objectName());
        EXPECT_TRUE(box->isChecked()) << qPrintable(box->objectName());
    }
    EXPECT_FALSE(w->toolbarButton(QStringLiteral("PrevQuery"))->isEnabled());
    EXPECT_FALSE(w->toolbarButton(QStringLiteral("NextQuery"))->isEnabled());
    EXPECT_TRUE(w->toolbarButton(QStringLiteral("Points"))->isChecked());

    // Map at its full extent; nothing selected.
    const map::Rectangle extent = w->Map1->Extent();
    const map::Rectangle full = w->Map1->FullExtent();
    EXPECT_EQ(extent.Left(), full.Left());
    EXPECT_EQ(extent.Right(), full.Right());
    EXPECT_EQ(extent.Top(), full.Top());
    EXPECT_EQ(extent.Bottom(), full.Bottom());
    // Straight after load there is no result, no picked features, no catalogue selection, no
    // picked shape and no search extent.
    EXPECT_FALSE(viewer::ResultFeatures || viewer::PickedFeatures || viewer::CatalogueSelection);
    EXPECT_TRUE(viewer::PickedShape.isNull());
    EXPECT_FALSE(w->SearchExtent);
}

TEST_F(MainWindow, TheLayerListShowsAndHidesLayersWithOneRedrawEach)
{
    frmSpatial *w = load();
    korvis::test::MapDrawCounts counts(*w->Map1);
    // Ticking the row directly goes through the list's check handler, as setCoverChecked does, and
    // each change costs exactly one redraw.
    w->lstCover->item(0)->setCheckState(Qt::Checked); // as the user ticks it
    EXPECT_TRUE(w->Map1->Layers().Item(0)->Visible());
    EXPECT_EQ(counts.redraws, 1);
    w->setCoverChecked(0, false);
    EXPECT_FALSE(w->Map1->Layers().Item(0)->Visible());
    EXPECT_EQ(counts.redraws, 2);
}

TEST_F(MainWindow, SearchPanelHandlersSwitchTheirControls)
{
    frmSpatial *w = load();

    w->EnableThemeControls(false);
    for (QWidget *c : std::initializer_list<QWidget *>{w->cmdAll, w->CMDnone, w->CHKbio, w->CHKgeo, w->CHKdev,
                                                      w->CHKsoc, w->CHKtek})
        EXPECT_FALSE(c->isEnabled()) << qPrintable(c->objectName());
    EXPECT_TRUE(w->CHKbio->isChecked()); // check marks stay

    // The search filter is enabled only when the catalogue is the target and a source is chosen
    // after it; choosing the source first, or with a layer as target, leaves the filter off.
    w->setCombo2ListIndex(3); // a layer as target
    EXPECT_FALSE(w->CHKfilter->isEnabled());
    EXPECT_FALSE(w->cmdAll->isEnabled());
    w->setCombo1ListIndex(5); // a source chosen while a layer is the target leaves the filter off
    EXPECT_FALSE(w->CHKfilter->isEnabled());
    w->setCombo2ListIndex(0); // catalogue, but the source is a layer
    EXPECT_TRUE(w->cmdAll->isEnabled());
    EXPECT_FALSE(w->CHKfilter->isEnabled());
    w->setCombo1ListIndex(5); // choosing a source afterwards enables it
    EXPECT_TRUE(w->CHKfilter->isEnabled());
    EXPECT_TRUE(w->LBLfilter->isEnabled());

    w->CMDnone->click();
    for (QCheckBox *box : {w->CHKbio, w->CHKgeo, w->CHKdev, w->CHKsoc, w->CHKtek})
        EXPECT_FALSE(box->isChecked());
    w->cmdAll->click();
    EXPECT_TRUE(w->CHKtek->isChecked());

    w->setList1ListIndex(2);
    EXPECT_TRUE(w->Text1->isEnabled());
    EXPECT_TRUE(w->Label1->isEnabled());
    w->setList1ListIndex(1);
    EXPECT_FALSE(w->Text1->isEnabled());

    // With a stored query, choosing the catalogue offers the previous query.
    viewer::CatalogueDb->Execute(QStringLiteral("INSERT INTO zero_prevtable SELECT [ciid] FROM master"));
    w->setCombo2ListIndex(0);
    EXPECT_TRUE(w->toolbarButton(QStringLiteral("PrevQuery"))->isEnabled());
    EXPECT_FALSE(w->toolbarButton(QStringLiteral("NextQuery"))->isEnabled());
    w->setCombo2ListIndex(2);
    EXPECT_FALSE(w->toolbarButton(QStringLiteral("PrevQuery"))->isEnabled());
}

TEST_F(MainWindow, AMissingDataSetIsNamedOnceAndLeavesAnEmptyLayerInItsPlace)
{
    frmSpatial *w = load(QStringLiteral("missing-layer"));
    ASSERT_EQ(services.messages.texts().size(), 1);
    // The single message names the missing data set in quotes.
    EXPECT_TRUE(services.messages.texts()[0].contains(QStringLiteral("\"firet\"")));
    ASSERT_EQ(w->Map1->Layers().Count(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(w->Map1->Layers().Item(i)->Name(), kKeys[i]) << i;
    // An empty layer keeps index 14, so the layer indexes and Combo2's 31 entries still line up;
    // searches on it return nothing.
    auto firet = w->Map1->Layers().Item(14);
    EXPECT_EQ(firet->Records()->Count(), 0);
    EXPECT_EQ(firet->SearchByDistance(map::Point(0, 0), 1e9, QString())->Count(), 0);
    EXPECT_EQ(w->Combo2->count(), 31);
}

TEST_F(MainWindow, TheGeorefIndexIsBuiltOnceTheMapHasShownItsPictureAndAFailureIsTold)
{
    frmSpatial *w = load();
    // The georef files can no longer be read as loaded: building the index fails. It is not built
    // by the load, only once the shown map has painted.
    ASSERT_TRUE(QFile::remove(QStringLiteral("georef.shx")));
    // Events run before Show must not build the index, so there is no message yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(services.messages.texts(), QStringList());
    w->Show();
    QElapsedTimer waited;
    waited.start();
    // Polls in 50 ms slices for up to 10 seconds because the build runs after the map paints, not
    // within Show.
    while (services.messages.texts().isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("Couldn't build index for georef")});
}

TEST_F(MainWindow, AReadingBegunBeforeTheFilesWereThereIsDoneAgainOnTheOpenedCatalogue)
{
    // What the start began reading was not yet the catalogue (nor a folder of map data): the load
    // reads the opened catalogue itself and opens the map's data sets, and the start goes on.
    {
        QFile notYet(viewer::kCatalogueFile);
        ASSERT_TRUE(notYet.open(QIODevice::WriteOnly));
        // 8192 bytes of filler, so the start's reads fail on a file that is not a database.
        notYet.write(QByteArray(8192, 'x'));
    }
    frmSpatial::startReading();
    // Two reads were begun, and each throws EngineError when waited on.
    ASSERT_EQ(viewer::StartKeyReads.size(), 2u);
    for (const auto &read : viewer::StartKeyReads)
        EXPECT_THROW(read->wait(), engine::EngineError);
    // Removed so that the load copies in the real catalogue.
    ASSERT_TRUE(QFile::remove(viewer::kCatalogueFile));

    frmSpatial *w = load();
    EXPECT_EQ(services.messages.texts(), QStringList());
    // After load the pending reads are dropped and no map data from the start is kept.
    EXPECT_TRUE(viewer::StartKeyReads.empty());
    EXPECT_FALSE(viewer::StartMapData);
    EXPECT_GT(w->LakesLayer->Records()->Count(), 0);
    EXPECT_TRUE(viewer::CatalogueDb && viewer::CatalogueDb->isOpen());
}

TEST_F(MainWindow, WithoutMapDataTheStartEndsSilentlyWithAReasonAndAFailureStatus)
{
    // The shape files are gone; the attribute tables (georef's is attached to the catalogue) stay.
    test::copySampleBasinHere();
    for (const QString &shp : QDir::current().entryList({QStringLiteral("*.shp")}))
        ASSERT_TRUE(QFile::remove(shp));
    ::testing::internal::CaptureStderr();
    // runGuarded returns false because Main ends the run instead of returning; the reason goes to
    // stderr, not to a message.
    const bool ran = ui::runGuarded([] { viewer::Main(); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ran);
    EXPECT_EQ(services.messages.texts(), QStringList());
    EXPECT_TRUE(services.end.hasEnded());
    EXPECT_EQ(services.end.exitCode(), viewer::kExitNoMapData);
    EXPECT_NE(err.find("map data"), std::string::npos) << err;
    ASSERT_TRUE(viewer::CatalogueDb);
    // The catalogue object remains but is closed, and the main window is not loaded.
    EXPECT_FALSE(viewer::CatalogueDb->isOpen());
    EXPECT_FALSE(ui::Forms::isLoaded<frmSpatial>());
}

TEST(MainWindowResize, MapFollowsTheClientAreaAboveItsThresholds)
{
    using viewer::MapSize;
    // Sizes are in twips; before is the map size that is kept when a dimension is too small.
    const MapSize before{6975, 6825};
    struct Case
    {
        double width, height;
        MapSize expected;
    };
    // Each map dimension is the client size less 4380 in width or 510 in height when that leaves
    // at least 1. So 10005 gives 5625 and 7320 gives 6810, while 4380 and 510 keep the old 6975
    // and 6825. Below both thresholds nothing changes.
    const Case cases[] = {
        {10005, 7320, {5625, 6810}},
        {10005, 511, {5625, 1}},
        {10005, 510, {5625, 6825}},
        {4381, 7320, {1, 6810}},
        {4380, 7320, {6975, 6810}},
        {100, 100, before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(frmSpatial::resizedMap(c.width, c.height, before), c.expected);
    }
}

TEST_F(MainWindow, TheWindowNeverGetsSmallerThanItsMinimumAndTheMapNeverNegative)
{
    frmSpatial *w = load();
    w->Show();
    // Asked for 300 by 300, the window keeps its minimum, so the map keeps a positive size at its
    // fixed left of 4320 and top of 480.
    w->Move(0, 0, 300, 300);
    EXPECT_GE(w->Width(), 4380);
    EXPECT_GE(w->Height(), 7275); // the status bar's bottom edge
    const ui::TwipsRect map = ui::twipsGeometry(*w->Map1);
    EXPECT_GT(map.width, 0);
    EXPECT_GT(map.height, 0);
    EXPECT_EQ(map.left, 4320);
    EXPECT_EQ(map.top, 480);

    w->Move(0, 0, 12000, 9000);
    const ui::TwipsRect grown = ui::twipsGeometry(*w->Map1);
    // Growing the window grows the map by the same offsets that resizedMap uses: 12000 - 4380 wide
    // and 9000 - 510 tall.
    EXPECT_EQ(grown.width, 12000 - 4380);
    EXPECT_EQ(grown.height, 9000 - 510);
}
