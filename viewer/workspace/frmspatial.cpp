#include "viewer/workspace/frmspatial.h"

#include "shared/designfont.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "shared/linecontrol.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/frmlegend.h"
#include "viewer/workspace/spatialsearch.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/recordset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/listclick.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/programend.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "shared/artwork.h"
#include "shared/filefault.h"
#include "shared/layersymbol.h"
#include "shared/layertable.h"
#include "shared/mapwindowcontrols.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpressionValidator>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>


#include <cstdio>

namespace korvis::viewer {

namespace {

using ui::placed;

using namespace shared::mapwindow;

constexpr shared::ToolbarPosition kToolbar[] = {
    {"Points", true, "Point Search Tool", "Find features using a point"},
    {"Rectangles", true, "Rectangle Search Tool", "Find features using a rectangle"},
    {"Lines", true, "Line Search Tool", "Find features using a line"},
    {"Polygons", true, "Polygon Search Tool", "Find features using a polygon"},
    {"ZoomIn", true, "Zoom In", "Zoom In"},
    {"ZoomOut", true, "Zoom Out", "Zoom Out"},
    {"Pan", true, "Pan", "Pan"},
    {"", false, "", ""},
    {"FullExtent", false, "Full Extent", "Zoom to Full Extent"},
    {"ClearSelection", false, "Clear Selection", "Clear selection"},
    {"", false, "", ""},
    {"TextQuery", false, "Text Query", "Text Query"},
    {"", false, "", ""},
    {"PrevQuery", false, "Previous Query", "Previous Query"},
    {"NextQuery", false, "Next Query", "Next Query"},
    {"", false, "", ""},
    {"FeatureBrowser", false, "Feature Browser", "Feature Browser"},
    {"FlowCharts", false, "Hypothesis of Effects", "Hypothesis of Effects"},
    {"", false, "", ""},
    {"PrintMap", false, "Print Map View", "PrintMap"},
};

const QString kWithinDistance = QStringLiteral("shape is within [Search Distance] of feature");

QLabel *label(QWidget *parent, const QString &name, const QString &text, double left, double top, double width,
              double height)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    return placed(result, left, top, width, height);
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &text, double left, double top,
                    double width)
{
    auto *result = new QCheckBox(text, parent);
    result->setObjectName(name);
    return placed(result, left, top, width, 255);
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, double left, double top,
                    double width, double height)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    return placed(result, left, top, width, height);
}

/// The map component's shape type for a layer row's kind of features.
int shapeTypeOf(shared::ShapeKind kind)
{
    switch (kind) {
    case shared::ShapeKind::Point:
        return map::ShapeTypePoint;
    case shared::ShapeKind::Line:
        return map::ShapeTypeLine;
    case shared::ShapeKind::Polygon:
        return map::ShapeTypePolygon;
    }
    return map::ShapeTypePolygon;
}

} // namespace

frmSpatial::frmSpatial() : Form(QStringLiteral("frmSpatial"))
{
    setCaption(QStringLiteral("Tarrow Basin Records Service"));
    setWindowIcon(QIcon(QPixmap::fromImage(shared::windowIcon())));
    setFont(shared::sansSerifFont(8.25));
    Move(0, 0, kClientWidth, kClientHeight);
    setMinimumTwipsSize(kMinimumWidth, kMinimumHeight);
    buildControls();
    buildToolbar();
}

frmSpatial::~frmSpatial() = default;

void frmSpatial::buildControls()
{
    Map1 = new map::MapControl(this);
    Map1->setObjectName(QStringLiteral("Map1"));
    placed(Map1, kPanelWidth, kMapTop, 6975, 6825);

    // Search target.
    Label4 = label(this, QStringLiteral("Label4"), QStringLiteral("Features:"), 120, 525, 900, 255);
    Combo2 = placed(new QComboBox(this), 1080, 480, 3120, 315);
    Combo2->setObjectName(QStringLiteral("Combo2"));

    // Theme filter and area filter (children of the frame are placed in its own coordinates).
    constexpr double frameLeft = 60;
    constexpr double frameTop = 840;
    Frame2 = placed(new QGroupBox(QStringLiteral("Catalogues"), this), frameLeft, frameTop, 4200, 2655 - frameTop);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto inFrame2x = [](double formLeft) { return formLeft - frameLeft; };
    auto inFrame2y = [](double formTop) { return formTop - frameTop; };
    cmdAll = button(Frame2, QStringLiteral("cmdAll"), QStringLiteral("All"), inFrame2x(180), inFrame2y(1080), 855, 315);
    CMDnone = button(Frame2, QStringLiteral("CMDnone"), QStringLiteral("None"), inFrame2x(1140), inFrame2y(1080), 855,
                     315);
    CHKbio = checkBox(Frame2, QStringLiteral("CHKbio"), QStringLiteral("Biophysical"), inFrame2x(180), inFrame2y(1440),
                      2100);
    CHKgeo = checkBox(Frame2, QStringLiteral("CHKgeo"), QStringLiteral("Geological"), inFrame2x(180), inFrame2y(1800),
                      2100);
    CHKdev = checkBox(Frame2, QStringLiteral("CHKdev"), QStringLiteral("Development Reports"), inFrame2x(2280),
                      inFrame2y(1140), 1920);
    CHKsoc = checkBox(Frame2, QStringLiteral("CHKsoc"), QStringLiteral("Socio-Economic"), inFrame2x(2280),
                      inFrame2y(1440), 1920);
    CHKtek = checkBox(Frame2, QStringLiteral("CHKtek"), QStringLiteral("Traditional Knowledge"), inFrame2x(2280),
                      inFrame2y(1680), 1920);
    Shape1 = placed(new QFrame(Frame2), inFrame2x(120), inFrame2y(2205), 3960, 375);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    static_cast<QFrame *>(Shape1)->setFrameStyle(QFrame::Box | QFrame::Plain);
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    CHKfilter = checkBox(Frame2, QStringLiteral("CHKfilter"), QStringLiteral("Filter Large Catalogue Records (%)"),
                         inFrame2x(240), inFrame2y(2265), 2880);
    TXTFilter = placed(new ui::MaskedEdit(Frame2), inFrame2x(3240), inFrame2y(2250), 540, 285);
    TXTFilter->setObjectName(QStringLiteral("TXTFilter"));
    TXTFilter->setMask(QStringLiteral("9999"));
    TXTFilter->setPromptChar(QLatin1Char('_'));
    LBLfilter = label(Frame2, QStringLiteral("LBLfilter"), QStringLiteral("%"), inFrame2x(3840), inFrame2y(2265), 180,
                      255);

    // Shape source, method and distance.
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("Shape:"), 120, 2805, 900, 255);
    Combo1 = placed(new QComboBox(this), 1080, 2760, 3120, 315);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("Search Method:"), 120, 3120, 2000, 255);
    List1 = placed(new QListWidget(this), 120, 3360, 4080, 645);
    List1->setObjectName(QStringLiteral("List1"));
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Search Distance(metres):"), 120, 4125, 2040, 255);
    Text1 = placed(new QLineEdit(this), 2160, 4080, 2040, 285);
    Text1->setObjectName(QStringLiteral("Text1"));
    // Up to 50 digits; a validator instead of a mask, so the box shows its value and no blanks.
    Text1->setMaxLength(50);
    Text1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,50}")), Text1));
    CMDspatial = button(this, QStringLiteral("CMDspatial"), QStringLiteral("Execute Spatial Search"), 120, 4440, 4095,
                        375);
    Line1 = new shared::LineControl(this, 60, 4920, 4260, 4920, QColor(128, 128, 128));
    Line1->setObjectName(QStringLiteral("Line1"));

    // Layer list; the Legend button sits on the frame's top edge.
    constexpr double coverFrameLeft = 60;
    constexpr double coverFrameTop = 5040;
    Frame1 = placed(new QGroupBox(QStringLiteral("Themes (Check To Display)"), this), coverFrameLeft, coverFrameTop,
                    4200, 1755);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lstCover = placed(new QListWidget(Frame1), 120 - coverFrameLeft, 5280 - coverFrameTop, 3975, 1410);
    lstCover->setObjectName(QStringLiteral("lstCover"));
    CmdLegend = button(this, QStringLiteral("CmdLegend"), QStringLiteral("Legend"), 3120, 4995, 1095, 285);
    CmdLegend->raise();

    stsStatusBar = placed(new QStatusBar(this), 0, 6840, 4215, 435);
    stsStatusBar->setObjectName(QStringLiteral("stsStatusBar"));
    stsStatusBar->setSizeGripEnabled(false);
    mPanels = shared::addStatusPanels(*stsStatusBar);

    ZOApic = placed(new QLabel(this), 6720, 0, 1215, 495);
    ZOApic->setObjectName(QStringLiteral("ZOApic"));
    ZOApic->setAlignment(Qt::AlignCenter);
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture())
                          .scaled(ZOApic->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // The user's choices run the same handlers as code's.
    connect(Combo2, &QComboBox::activated, this, ui::guarded([this] { Combo2_Click(); }));
    connect(Combo1, &QComboBox::activated, this, ui::guarded([this] { Combo1_Click(); }));
    ui::connectListClick(List1, [this] { List1_Click(); });
    connect(lstCover, &QListWidget::itemChanged, this,
            ui::guarded([this](QListWidgetItem *item) { lstCover_itemcheck(lstCover->row(item)); }));
    connect(cmdAll, &QPushButton::clicked, this, ui::guarded([this] { cmdAll_Click(); }));
    connect(CMDnone, &QPushButton::clicked, this, ui::guarded([this] { CMDnone_Click(); }));
    connect(CmdLegend, &QPushButton::clicked, this, ui::guarded([this] { CmdLegend_Click(); }));
    connect(CMDspatial, &QPushButton::clicked, this, ui::guarded([this] { CMDspatial_Click(); }));
    connect(Map1, &map::MapControl::BeforeLayerDraw, this, ui::guarded([this](int index) { map1_BeforeLayerDraw(index); }));
    connect(Map1, &map::MapControl::MouseMove, this,
            ui::guarded([this](int button, int shift, double x, double y) { map1_MouseMove(button, shift, x, y); }));
    connect(Map1, &map::MapControl::AfterTrackingLayerDraw, this, ui::guarded([this] { Map1_AfterTrackingLayerDraw(); }));
    connect(Map1, &map::MapControl::MouseDown, this,
            ui::guarded([this](int button, int shift, double x, double y) { Map1_MouseDown(button, shift, x, y); }));
}

void frmSpatial::buildToolbar()
{
    const shared::MapToolbar toolbar =
        shared::buildMapToolbar(this, shared::viewerToolbarImageKeys(), ImageList1, kToolbar, kClientWidth, kMapTop - 15);
    Toolbar1 = toolbar.toolbar;
    mTools = toolbar.tools;
    toolbarButton(QStringLiteral("Points"))->setChecked(true);
    ZOApic->raise();
    connect(Toolbar1, &QToolBar::actionTriggered, this,
            ui::guarded([this](QAction *action) { Toolbar1_ButtonClick(action->objectName()); }));
    setSelectionControls(Map1, toolbarButton(QStringLiteral("PrevQuery")), toolbarButton(QStringLiteral("NextQuery")));
}

QLabel *frmSpatial::Panels(int index) const
{
    return index >= 1 && index <= int(mPanels.size()) ? mPanels[std::size_t(index - 1)] : nullptr;
}

QAction *frmSpatial::toolbarButton(const QString &key) const
{
    return shared::toolbarAction(*Toolbar1, key);
}

// ---- load ---------------------------------------------------------------------------------------

void frmSpatial::Form_Load()
{
    // A damaged file met during the start ends it, as every start fault does.
    shared::survivingFileFaults(false);
    shared::SetSplashProgress(0.1);

    ResultFeatures.reset();
    PickedShape = map::Shape();
    PickedFeatures.reset();
    SearchExtent.reset();
    CatalogueSelection.reset();

    TXTFilter->setText(QStringLiteral("5"));
    Text1->setText(QStringLiteral("1000"));

    // The map's data sets are read while the catalogue is prepared (from the start's beginning
    // when it began reading them); on a large basin each of the two takes a good part of the start.
    if (!GeoConnection)
        GeoConnection = StartMapData ? std::move(StartMapData) : std::make_unique<map::DataConnection>();
    StartMapData.reset();
    GeoConnection->setDatabase(QDir::currentPath());
    if (GeoConnection->Connect())
        GeoConnection->prefetch(layerKeys());

    initialize_db();

    if (!GeoConnection->Connected()) {
        // The program ends without a message box here; the reason goes to the standard error, the
        // prepared catalogue is closed properly and the exit status tells a script it failed.
        if (CatalogueDb && CatalogueDb->isOpen())
            CatalogueDb->Close();
        const QString reason = GeoConnection->lastError().isEmpty()
                                   ? QStringLiteral("no shape data set found in %1").arg(QDir::currentPath())
                                   : GeoConnection->lastError();
        std::fprintf(stderr, "korvis: cannot connect to the map data: %s\n", reason.toLocal8Bit().constData());
        std::fflush(stderr);
        ui::End(kExitNoMapData);
    }

    buildLayers();

    // Converting every reference area takes as long as drawing the whole map on a large catalogue,
    // and nothing needs it before the first search: it is built once the window shows its map
    // (a search before then builds it itself).
    mGeorefIndexPending = true;
    Map1->installEventFilter(this);

    {
        const QSignalBlocker blocker(Combo2);
        Combo2->addItems(shared::targetTitles());
    }
    setCombo2ListIndex(0);

    {
        const QSignalBlocker blocker(Combo1);
        Combo1->addItems(shared::shapeSourceEntries());
    }
    setCombo1ListIndex(0);

    shared::fillLayerList(*lstCover, shared::listTitles());
    // The start's layers are shown without a picture each: the full extent below draws them once.
    for (int entry : shared::checkedAtStartOrder()) {
        shared::setCheckedQuietly(*lstCover, entry, true);
        Map1->Layers().Item(entry)->setVisible(true);
    }
    {
        // The current entry changes nothing: the list has no handler for it.
        const QSignalBlocker blocker(lstCover);
        lstCover->setCurrentRow(0);
    }

    {
        const QSignalBlocker blocker(List1);
        List1->addItems(shared::searchMethodEntries());
    }
    setList1ListIndex(0);

    Label1->setEnabled(false);
    Text1->setEnabled(false);
    EnableThemeControls(true);
    cmdAll_Click();
    toolbarButton(QStringLiteral("PrevQuery"))->setEnabled(false);
    toolbarButton(QStringLiteral("NextQuery"))->setEnabled(false);
    shared::SetSplashProgress(1.0);
    Map1->setExtent(Map1->FullExtent());
    // From here on a damaged database or data set is reported and the viewer goes on.
    shared::survivingFileFaults(true);
}

QStringList frmSpatial::layerKeys()
{
    QStringList keys;
    for (const shared::LayerRow &row : shared::layerTable())
        keys << row.key;
    return keys;
}

void frmSpatial::buildGeorefIndex()
{
    mGeorefIndexPending = false;
    if (GeorefLayer && !GeorefLayer->BuildIndex(false))
        ui::msgBox(QStringLiteral("Couldn't build index for georef"), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None,
                   QStringLiteral("Cartolux"));
}

bool frmSpatial::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Map1 && event->type() == QEvent::Paint && mGeorefIndexPending) {
        Map1->removeEventFilter(this);
        // After this paint, so that the picture reaches the screen first.
        QTimer::singleShot(0, this, [this] {
            if (mGeorefIndexPending)
                ui::runGuarded([this] { buildGeorefIndex(); });
        });
    }
    return ui::Form::eventFilter(watched, event);
}

void frmSpatial::buildLayers()
{
    QString notice;
    const auto layers = shared::addTableLayers(
        *Map1, shared::layerTable(), shared::layerBuildProgressMarks(), [this, &notice](int i, const shared::LayerRow &row) {
            std::shared_ptr<map::DataSet> dataSet = GeoConnection->FindGeoDataset(row.key);
            const bool changeable = shared::referenceLayerKeys().contains(row.key);
            if (!dataSet && changeable && notice.isEmpty())
                notice = GeoConnection->takeJournalNotice();
            if (!dataSet && changeable && !notice.isEmpty())
                return emptyLayerFor(i);  // part of a change left with its journal: its message says so
            if (!dataSet) {
                // One message, then an empty layer in the row's place so every index still lines up.
                // A data set that is there but damaged says what the map component found wrong.
                if (GeoConnection->lastFindWasMissing())
                    ui::msgBox(QStringLiteral("The map data set \"%1\" was not found; the layer \"%2\" is shown empty.")
                                   .arg(row.key, row.listTitle));
                else
                    ui::msgBox(QStringLiteral("The map data set \"%1\" cannot be read: %2; the layer \"%3\" is shown empty.")
                                   .arg(row.key, GeoConnection->lastError(), row.listTitle));
                return emptyLayerFor(i);
            }
            auto layer = std::make_shared<map::MapLayer>();
            layer->setDataSet(dataSet);
            return layer;
        });
    GeorefLayer = layers[0];
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        keepScaleLayer(*it);
    // A journal of changes left as it is: said once, however many layers it concerns.
    if (notice.isEmpty())
        notice = GeoConnection->takeJournalNotice();
    if (!notice.isEmpty())
        ui::msgBox(notice);
}

map::MapLayerPtr frmSpatial::emptyLayerFor(int rowIndex)
{
    const shared::LayerRow &row = shared::layerTable()[std::size_t(rowIndex)];
    auto layer = std::make_shared<map::MapLayer>();
    if (!mStandInDir) {
        // In the session's own folder: never in the current (basin) folder, and gone with the
        // session even when the program is killed.
        const QString sessionFolder = tempShapeFolder();
        if (sessionFolder.isEmpty())
            return layer;
        mStandInDir = std::make_unique<QTemporaryDir>(QDir(sessionFolder).filePath(QStringLiteral("standin-XXXXXX")));
    }
    if (!mStandInDir->isValid())
        return layer;
    // An empty data set of the row's name and kind, so that the layer keeps its name and its
    // searches find nothing instead of failing.
    try {
        layer->setDataSet(map::DataSet::createEmpty(mStandInDir->filePath(row.key + QStringLiteral(".shp")),
                                                    shapeTypeOf(row.shapeKind)));
    } catch (const std::exception &) {
        // The layer stays without data: it draws nothing.
    }
    return layer;
}

// ---- resize -------------------------------------------------------------------------------------

MapSize frmSpatial::resizedMap(double scaleWidth, double scaleHeight, MapSize current)
{
    return shared::resizedMap(scaleWidth, scaleHeight, current);
}

void frmSpatial::Form_Resize()
{
    shared::fitMapToForm(*this, Map1, Toolbar1, kPanelWidth, kMapTop);
}

// ---- unload -------------------------------------------------------------------------------------

engine::CompactionResult frmSpatial::closeAndCompactCatalogue()
{
    // The working tables are the session's own and close with it; a file that still stores
    // copies of them (left by a start that failed) has those emptied rather than carried into the
    // compacted file, as the next start remakes them anyway.
    const QStringList working = workingTableNames();
    if (CatalogueDb && CatalogueDb->isOpen()) {
        // The selection goes with the session: closing under it would first copy its rows out
        // of the working table for nobody.
        CatalogueSelection.reset();
        RefSet.reset();
        CatalogueDb->Close();
    }
    // The engine holds the catalogue from its in-use test until the compacted copy is in place, so
    // a program starting meanwhile waits and then opens the compacted file. The copy must hold
    // the tables the file stores, which the engine reads under that hold: what the session made
    // (its working tables, the place search's list, a layer query's tables) went with it.
    return engine::DBEngine::CompactInPlace(kCatalogueFile, kCompactedFile, {}, working);
}

void frmSpatial::Form_Unload(int &)
{
    shared::survivingFileFaults(false);
    ui::msgBox(QStringLiteral("The database will compact upon shutdown. This may take up to 2 minutes"));
    Map1->setMousePointer(ui::Pointer::Hourglass);
    ui::screen().setMousePointer(ui::Pointer::Hourglass);

    const engine::CompactionResult result = closeAndCompactCatalogue();

    ui::screen().setMousePointer(ui::Pointer::Default);
    // The closing goes on whatever the compaction did: the catalogue is whole either way.
    switch (result.outcome) {
    case engine::CompactionOutcome::Compacted:
        break;
    case engine::CompactionOutcome::InUse:
        ui::msgBox(QStringLiteral("The database is in use by another program and was not compacted."));
        break;
    case engine::CompactionOutcome::Skipped:
        ui::msgBox(QStringLiteral("The database was not compacted.\r\n") + result.reason);
        break;
    case engine::CompactionOutcome::Failed:
        ui::msgBox(QStringLiteral("The database could not be compacted and was left as it was.\r\n") + result.reason);
        break;
    }
}

// ---- layer list and search panel ----------------------------------------------------------------

void frmSpatial::lstCover_itemcheck(int Item)
{
    shared::showLayerByCheck(*Map1, *lstCover, Item);
}

void frmSpatial::EnableThemeControls(bool Enabled)
{
    cmdAll->setEnabled(Enabled);
    CMDnone->setEnabled(Enabled);
    CHKbio->setEnabled(Enabled);
    CHKgeo->setEnabled(Enabled);
    CHKdev->setEnabled(Enabled);
    CHKsoc->setEnabled(Enabled);
    CHKtek->setEnabled(Enabled);
}

void frmSpatial::Combo2_Click()
{
    const bool catalogue = Combo2->currentIndex() == 0;
    EnableThemeControls(catalogue);
    const bool filter = catalogue && Combo1->currentIndex() == 0;
    CHKfilter->setEnabled(filter);
    TXTFilter->setEnabled(filter);
    LBLfilter->setEnabled(filter);
    bool previous = false;
    if (catalogue) {
        // Level 5 is the oldest: there is nothing further back to step to.
        previous = HistPos < kHistoryLevels - 1 && historyLevelHoldsQuery(0);
    }
    toolbarButton(QStringLiteral("PrevQuery"))->setEnabled(previous);
    toolbarButton(QStringLiteral("NextQuery"))->setEnabled(false);
}

void frmSpatial::Combo1_Click()
{
    ResetSelection();
    const bool filter = Combo2->currentIndex() == 0;
    CHKfilter->setEnabled(filter);
    TXTFilter->setEnabled(filter);
    LBLfilter->setEnabled(filter);
}

void frmSpatial::List1_Click()
{
    const QListWidgetItem *entry = List1->currentItem();
    const bool within = entry && entry->text() == kWithinDistance;
    Label1->setEnabled(within);
    Text1->setEnabled(within);
}

void frmSpatial::cmdAll_Click()
{
    for (QCheckBox *box : {CHKbio, CHKgeo, CHKdev, CHKsoc, CHKtek})
        box->setChecked(true);
}

void frmSpatial::CMDnone_Click()
{
    for (QCheckBox *box : {CHKbio, CHKgeo, CHKdev, CHKsoc, CHKtek})
        box->setChecked(false);
}

void frmSpatial::CmdLegend_Click()
{
    ui::Forms::get<frmLegend>()->showModal();
}

void frmSpatial::setCombo2ListIndex(int index)
{
    {
        const QSignalBlocker blocker(Combo2);
        Combo2->setCurrentIndex(index);
    }
    Combo2_Click();
}

void frmSpatial::setCombo1ListIndex(int index)
{
    {
        const QSignalBlocker blocker(Combo1);
        Combo1->setCurrentIndex(index);
    }
    Combo1_Click();
}

void frmSpatial::setList1ListIndex(int index)
{
    {
        const QSignalBlocker blocker(List1);
        List1->setCurrentRow(index);
    }
    List1_Click();
}

void frmSpatial::setCoverChecked(int item, bool checked)
{
    shared::setCheckedQuietly(*lstCover, item, checked);
    lstCover_itemcheck(item);
}

} // namespace korvis::viewer
