/*
 * Builds the update program's map window and runs its start. The constructor places every control
 * in twips and wires each user signal, through ui::guarded, to the same handler that code calls.
 * Form_Load opens the databases, connects GeoConnection to the current directory and makes the map
 * layers from the update layer table. It then checks the start layers and chooses the first
 * category. buildLayers publishes rows 0 and 1 as the globals UpdGeorefLayer and GeorefLayer,
 * which the list, drawing and delete handlers read, while DataControl reads the same folder's
 * dBASE tables when the in-memory georef layer cannot stand in for them.
 */
#include "update/workspace/frmspatial.h"

#include "update/start/general.h"
#include "update/workspace/categories.h"

#include "platform/engine/dbengine.h"
#include "platform/engine/recordset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/listclick.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/programend.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "shared/artwork.h"
#include "shared/filefault.h"
#include "shared/designfont.h"
#include "shared/frmsplash.h"
#include "shared/layersymbol.h"
#include "shared/layertable.h"
#include "shared/mapwindowcontrols.h"
#include "shared/linecontrol.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>

#include <cstdio>

namespace korvis::update {

namespace {

using ui::placed;

using namespace shared::mapwindow;

// The four rows marked true are the keys pressedTool() tests for a pressed tool; of the rest, only
// FullExtent and ZoomGraphic act in Toolbar1_ButtonClick, and buildToolbar disables
// ClearSelection.
constexpr shared::ToolbarPosition kToolbar[] = {
    {"Polygons", true, "Polygon Search Tool", "Find features using a polygon"},
    {"ZoomIn", true, "Zoom In", "Zoom In"},
    {"ZoomOut", true, "Zoom Out", "Zoom Out"},
    {"Pan", true, "Pan", "Pan"},
    {"", false, "", ""},
    {"ZoomGraphic", false, "Zoom To Graphic", "Zoom To Graphic"},
    {"FullExtent", false, "Full Extent", "Zoom to Full Extent"},
    {"", false, "", ""},
    {"ClearSelection", false, "Clear Selection", "Clear selection"},
};

} // namespace

// Opens the folder anew on each call and closes it before returning; a query matching no rows
// gives an empty list.
QStringList DataControl::Refresh(const QString &field)
{
    // CAT_lst_Click sets DatabaseName to ".", the current directory, which is also the folder
    // GeoConnection reads in Form_Load.
    auto folder = engine::DBEngine::OpenDatabase(DatabaseName, false, false, Connect);
    auto records = folder->OpenRecordset(RecordSource, engine::dbOpenSnapshot);
    QStringList values;
    for (; !records->EOF_(); records->MoveNext())
        values << records->Fields(field).Value().toString();
    folder->Close();
    return values;
}

frmSpatial::frmSpatial() : Form(QStringLiteral("frmSpatial"))
{
    setCaption(QStringLiteral("Tarrow Basin Records Service - Update Program"));
    setWindowIcon(QIcon(QPixmap::fromImage(shared::windowIcon())));
    setFont(shared::sansSerifFont(8.25));
    Move(0, 0, kClientWidth, kClientHeight);
    setMinimumTwipsSize(kMinimumWidth, kMinimumHeight);
    // Controls come first: buildToolbar raises ZOApic, which buildControls creates, so swapping
    // the two calls would leave ZOApic a null pointer there.
    buildControls();
    buildToolbar();
}

frmSpatial::~frmSpatial() = default;

void frmSpatial::buildControls()
{
    // The map starts right of the left panel and below the toolbar; Form_Resize refits it from the
    // same kPanelWidth and kMapTop.
    Map1 = placed(new map::MapControl(this), QStringLiteral("Map1"), kPanelWidth, kMapTop, 6975, 6825);

    // CAT_lst_Click replaces this first query (category 1, unsorted) before it calls
    // Data1.Refresh.
    Data1.RecordSource = QStringLiteral("SELECT * FROM georef WHERE link like '*_1'");

    Label1 = placed(new QLabel(QStringLiteral("Categories"), this), QStringLiteral("Label1"), 120, 480, 855, 255);
    CAT_lst = placed(new QComboBox(this), QStringLiteral("CAT_lst"), 120, 705, 4095, 315);
    Label2 = placed(new QLabel(QStringLiteral("References (Single click to display/Double click to select)"), this),
                    QStringLiteral("Label2"), 105, 1080, 4095, 255);
    ENT_lst = placed(new QListWidget(this), QStringLiteral("ENT_lst"), 120, 1290, 4095, 1815);
    Label3 = placed(new QLabel(QStringLiteral("Selected References (Double click to remove)"), this),
                    QStringLiteral("Label3"), 120, 3195, 3345, 255);
    SEL_lst = placed(new QListWidget(this), QStringLiteral("SEL_lst"), 90, 3420, 4095, 645);
    CMD_UseRef = placed(new QPushButton(QStringLiteral("Use Selected References"), this), QStringLiteral("CMD_UseRef"),
                        105, 4185, 1935, 720);
    CMDNewRef = placed(new QPushButton(QStringLiteral("Create New Reference"), this), QStringLiteral("CMDNewRef"), 2145,
                       4185, 2055, 375);
    CMDDelRef = placed(new QPushButton(QStringLiteral("Delete Selected Reference"), this),
                       QStringLiteral("CMDDelRef"), 2160, 4530, 2055, 375);
    // A grey rule across the panel at y 4920: below CMDDelRef, whose bottom is 4530 + 375 = 4905,
    // and above Frame1 at 5040.
    Line1 = new shared::LineControl(this, 0, 4920, 4200, 4920, QColor(128, 128, 128));
    Line1->setObjectName(QStringLiteral("Line1"));

    Frame1 = placed(new QGroupBox(QStringLiteral("Themes (Check To Display)"), this), QStringLiteral("Frame1"), 0, 5040,
                    4215, 1815);
    // Children of the frame are placed in its own coordinates.
    lstCover = placed(new QListWidget(Frame1), QStringLiteral("lstCover"), 120, 5280 - 5040, 3975, 1410);

    // The status bar runs from 6840 to 6840 + 435 = 7275 twips; its two panels are what Panels(1)
    // and Panels(2) return.
    stsStatusBar = placed(new QStatusBar(this), QStringLiteral("stsStatusBar"), 0, 6840, 4215, 435);
    stsStatusBar->setSizeGripEnabled(false);
    mPanels = shared::addStatusPanels(*stsStatusBar);

    ZOApic = placed(new QLabel(this), QStringLiteral("ZOApic"), 6720, 0, 1215, 495);
    ZOApic->setAlignment(Qt::AlignCenter);
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture())
                          .scaled(ZOApic->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // The user's choices run the same handlers as code's.
    connect(CAT_lst, &QComboBox::activated, this, ui::guarded([this] { CAT_lst_Click(); }));
    ui::connectListClick(ENT_lst, [this] { ENT_lst_Click(); });
    connect(ENT_lst, &QListWidget::itemDoubleClicked, this, ui::guarded([this] { ENT_lst_dblClick(); }));
    connect(SEL_lst, &QListWidget::itemDoubleClicked, this, ui::guarded([this] { SEL_lst_DblClick(); }));
    connect(CMD_UseRef, &QPushButton::clicked, this, ui::guarded([this] { CMD_UseRef_Click(); }));
    // itemChanged fires for check marks, so each user check runs lstCover_itemcheck with the row;
    // setCoverChecked avoids a second run by checking quietly.
    connect(lstCover, &QListWidget::itemChanged, this,
            ui::guarded([this](QListWidgetItem *item) { lstCover_itemcheck(lstCover->row(item)); }));
    connect(Map1, &map::MapControl::BeforeLayerDraw, this,
            ui::guarded([this](int index) { map1_BeforeLayerDraw(index); }));
    // Map1_AfterTrackingLayerDraw paints the shown reference and the new polygon, so both reappear
    // whenever the map redraws its tracking layer.
    connect(Map1, &map::MapControl::AfterTrackingLayerDraw, this,
            ui::guarded([this] { Map1_AfterTrackingLayerDraw(); }));
    connect(Map1, &map::MapControl::MouseDown, this,
            ui::guarded([this](int button, int shift, double x, double y) { Map1_MouseDown(button, shift, x, y); }));
    connect(Map1, &map::MapControl::MouseMove, this,
            ui::guarded([this](int button, int shift, double x, double y) { map1_MouseMove(button, shift, x, y); }));
    connect(CMDNewRef, &QPushButton::clicked, this, ui::guarded([this] { CMDNewRef_Click(); }));
    connect(CMDDelRef, &QPushButton::clicked, this, ui::guarded([this] { CMDDelRef_Click(); }));
}

void frmSpatial::buildToolbar()
{
    // No tool is down at start; once the user presses one, one stays down.
    const shared::MapToolbar toolbar =
        shared::buildMapToolbar(this, shared::updateToolbarImageKeys(), ImageList1, kToolbar, kClientWidth, 390);
    Toolbar1 = toolbar.toolbar;
    mTools = toolbar.tools;
    // This window has nothing to clear: the button stays, without an action.
    toolbarButton(QStringLiteral("ClearSelection"))->setEnabled(false);
    ZOApic->raise();
    // The action's objectName is the key compared in Toolbar1_ButtonClick; presses of the four
    // tools also arrive here and fall through its tests.
    connect(Toolbar1, &QToolBar::actionTriggered, this,
            ui::guarded([this](QAction *action) { Toolbar1_ButtonClick(action->objectName()); }));
}

// One-based: Panels(1) is mPanels[0] and Panels(2) is mPanels[1]; 0, 3 or any other index gives
// nullptr.
QLabel *frmSpatial::Panels(int index) const
{
    return index >= 1 && index <= int(mPanels.size()) ? mPanels[std::size_t(index - 1)] : nullptr;
}

QAction *frmSpatial::toolbarButton(const QString &key) const
{
    return shared::toolbarAction(*Toolbar1, key);
}

// With no current item, as in an empty category, ENT_lst_Click searches for LINK equal to an empty
// text.
QString frmSpatial::entText() const
{
    const QListWidgetItem *item = ENT_lst->currentItem();
    return item ? item->text() : QString();
}

// ---- load ---------------------------------------------------------------------------------------

void frmSpatial::Form_Load()
{
    // A damaged file met during the start ends it, as every start fault does.
    shared::survivingFileFaults(false);
    // The splash bar reads 0.1 before the databases, 0.7 after the map connection and 1.0 once the
    // first category is shown.
    shared::SetSplashProgress(0.1);
    // Must precede setCatListIndex(0): it fills CAT_lst, whose first index is chosen below, and
    // opens CatalogueDb, which CMDDelRef_Click reads.
    initialize_db();

    // Kept if already made, so a second load reuses the connection and only points it at the
    // directory again.
    if (!GeoConnection)
        GeoConnection = std::make_unique<map::DataConnection>();
    GeoConnection->setDatabase(QDir::currentPath());
    if (!GeoConnection->Connect()) {
        // Ends without a message box, as the viewer does; the reason goes to the standard error and
        // the exit status tells a script the start failed. The databases were only read.
        const QString reason = GeoConnection->lastError().isEmpty()
                                   ? QStringLiteral("no shape data set found in %1").arg(QDir::currentPath())
                                   : GeoConnection->lastError();
        std::fprintf(stderr, "korvis_update: cannot connect to the map data: %s\n", reason.toLocal8Bit().constData());
        std::fflush(stderr);
        ui::End(kExitNoMapData);
    }
    shared::SetSplashProgress(0.7);

    buildLayers();

    // Titles go in table order, so item i of lstCover names map layer i; the start layers are then
    // checked, each shown by its handler.
    shared::fillLayerList(*lstCover, shared::updateListTitles());
    for (int entry : shared::updateCheckedAtStartOrder())
        setCoverChecked(entry, true);
    {
        // The current item changes nothing: the list has no handler for it.
        const QSignalBlocker blocker(lstCover);
        lstCover->setCurrentRow(2);
    }

    setCatListIndex(0);
    ENT_lst_Click();
    shared::SetSplashProgress(1.0);
    Map1->setExtent(Map1->FullExtent());
    // From here on a damaged database or data set is reported and the program goes on.
    shared::survivingFileFaults(true);
}

// Each table row becomes one layer through the callback. A missing data set ends the program
// unless it belongs to a reference layer and GeoConnection has a journal notice; then an empty
// layer stands in and the notice is shown once at the end.
void frmSpatial::buildLayers()
{
    QString notice;
    const auto layers = shared::addTableLayers(
        *Map1, shared::updateLayerTable(), shared::updateLayerBuildProgressMarks(),
        [this, &notice](int, const shared::LayerRow &row) {
            std::shared_ptr<map::DataSet> dataSet = GeoConnection->FindGeoDataset(row.key);
            const bool changeable = shared::referenceLayerKeys().contains(row.key);
            // The notice is taken at most once; a later missing reference layer reuses it.
            if (!dataSet && changeable && notice.isEmpty())
                notice = GeoConnection->takeJournalNotice();
            if (!dataSet && changeable && !notice.isEmpty()) {
                // Beside a journal left as it is, a layer may hold part of a change and not read
                // as sound: the journal's message says why, and a layer without data takes no change.
                return std::make_shared<map::MapLayer>();
            }
            if (!dataSet) {
                // The update program edits the reference layers and shows every other one: without
                // a layer's data it cannot work, so it says which is missing and ends.
                if (GeoConnection->lastFindWasMissing())
                    ui::msgBox(QStringLiteral("The map data set \"%1\" was not found in %2.")
                                   .arg(row.key, QDir::toNativeSeparators(QDir::currentPath())));
                else
                    ui::msgBox(QStringLiteral("The map data set \"%1\" cannot be read: %2.")
                                   .arg(row.key, GeoConnection->lastError()));
                ui::End(kExitNoMapData);
            }
            auto layer = std::make_shared<map::MapLayer>();
            layer->setDataSet(dataSet);
            return layer;
        });
    // Rows 0 and 1 of the update layer table must stay upd_georef and georef: the globals are
    // taken by position.
    UpdGeorefLayer = layers[0];
    GeorefLayer = layers[1];
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        keepScaleLayer(*it);
    // A journal of changes left as it is: said once; the references cannot be changed meanwhile.
    if (notice.isEmpty())
        notice = GeoConnection->takeJournalNotice();
    if (!notice.isEmpty())
        ui::msgBox(notice);
}

// ---- resize -------------------------------------------------------------------------------------

MapSize frmSpatial::resizedMap(double scaleWidth, double scaleHeight, MapSize current)
{
    return shared::resizedMap(scaleWidth, scaleHeight, current);
}

void frmSpatial::Form_Resize()
{
    // Uses the same panel width and map top as the map's first placement, so the map keeps its
    // place beside the left panel and below the toolbar.
    shared::fitMapToForm(*this, Map1, Toolbar1, kPanelWidth, kMapTop);
}

// ---- layer list ---------------------------------------------------------------------------------

void frmSpatial::lstCover_itemcheck(int Item)
{
    shared::showLayerByCheck(*Map1, *lstCover, Item);
}

void frmSpatial::setCoverChecked(int item, bool checked)
{
    // Quiet, so itemChanged does not also run the handler; the direct call that follows then runs
    // it exactly once.
    shared::setCheckedQuietly(*lstCover, item, checked);
    lstCover_itemcheck(item);
}

void frmSpatial::setCatListIndex(int index)
{
    {
        // Blocked so setting the index raises no signal of the combo's; CAT_lst_Click below is the
        // one reaction.
        const QSignalBlocker blocker(CAT_lst);
        CAT_lst->setCurrentIndex(index);
    }
    CAT_lst_Click();
}

} // namespace korvis::update
