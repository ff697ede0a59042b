#include "update/workspace/frmspatial.h"

#include "update/start/general.h"
#include "update/workspace/categories.h"

#include "platform/engine/dbengine.h"
#include "platform/engine/recordset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/programend.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "shared/artwork.h"
#include "shared/designfont.h"
#include "shared/frmsplash.h"
#include "shared/layersymbol.h"
#include "shared/layertable.h"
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

// The window's design, in twips.
constexpr double kClientWidth = 10005;
constexpr double kClientHeight = 7320;
constexpr double kPanelWidth = 4320;
constexpr double kMapTop = 480;
// The whole left panel and a usable map always fit.
constexpr double kMinimumWidth = kPanelWidth + 1500 + 60;
constexpr double kMinimumHeight = kClientHeight;

/// One position of the toolbar: a button with its key and texts, or a separator.
struct ToolbarPosition
{
    const char *key; ///< empty for a separator
    bool tool;       ///< one of the map tools (a button group), else a command
    const char *toolTip;
    const char *description;
};

constexpr ToolbarPosition kToolbar[] = {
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

template <class Widget>
Widget *placed(Widget *widget, const QString &name, double left, double top, double width, double height)
{
    widget->setObjectName(name);
    ui::setTwipsGeometry(*widget, left, top, width, height);
    return widget;
}

} // namespace

QStringList DataControl::Refresh(const QString &field)
{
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
    buildControls();
    buildToolbar();
}

frmSpatial::~frmSpatial() = default;

void frmSpatial::buildControls()
{
    Map1 = placed(new map::MapControl(this), QStringLiteral("Map1"), kPanelWidth, kMapTop, 6975, 6825);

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
    Line1 = new shared::LineControl(this, 0, 4920, 4200, 4920, QColor(128, 128, 128));
    Line1->setObjectName(QStringLiteral("Line1"));

    Frame1 = placed(new QGroupBox(QStringLiteral("Themes (Check To Display)"), this), QStringLiteral("Frame1"), 0, 5040,
                    4215, 1815);
    // Children of the frame are placed in its own coordinates.
    lstCover = placed(new QListWidget(Frame1), QStringLiteral("lstCover"), 120, 5280 - 5040, 3975, 1410);

    stsStatusBar = placed(new QStatusBar(this), QStringLiteral("stsStatusBar"), 0, 6840, 4215, 435);
    stsStatusBar->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < mPanels.size(); ++i) {
        mPanels[i] = new QLabel(stsStatusBar);
        mPanels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        mPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        stsStatusBar->addPermanentWidget(mPanels[i], 1);
    }

    ZOApic = placed(new QLabel(this), QStringLiteral("ZOApic"), 6720, 0, 1215, 495);
    ZOApic->setAlignment(Qt::AlignCenter);
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture())
                          .scaled(ZOApic->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // The user's choices run the same handlers as code's.
    connect(CAT_lst, &QComboBox::activated, this, ui::guarded([this] { CAT_lst_Click(); }));
    connect(ENT_lst, &QListWidget::itemClicked, this, ui::guarded([this] { ENT_lst_Click(); }));
    connect(ENT_lst, &QListWidget::itemDoubleClicked, this, ui::guarded([this] { ENT_lst_dblClick(); }));
    connect(SEL_lst, &QListWidget::itemDoubleClicked, this, ui::guarded([this] { SEL_lst_DblClick(); }));
    connect(lstCover, &QListWidget::itemChanged, this,
            ui::guarded([this](QListWidgetItem *item) { lstCover_itemcheck(lstCover->row(item)); }));
    connect(Map1, &map::MapControl::BeforeLayerDraw, this,
            ui::guarded([this](int index) { map1_BeforeLayerDraw(index); }));
    connect(Map1, &map::MapControl::AfterTrackingLayerDraw, this,
            ui::guarded([this] { Map1_AfterTrackingLayerDraw(); }));
}

void frmSpatial::buildToolbar()
{
    const QStringList imageKeys = shared::updateToolbarImageKeys();
    for (const QString &key : imageKeys)
        ImageList1 << shared::toolbarImage(key);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(shared::kToolbarImageSize);
    Toolbar1->setMovable(false);
    ui::setTwipsGeometry(*Toolbar1, 0, 0, kClientWidth, 390);
    mTools = new QActionGroup(this);
    mTools->setExclusive(true);
    for (const ToolbarPosition &position : kToolbar) {
        const QString key = QString::fromLatin1(position.key);
        if (key.isEmpty()) {
            Toolbar1->addSeparator();
            continue;
        }
        const int picture = int(imageKeys.indexOf(key));
        QAction *action = Toolbar1->addAction(
            picture >= 0 ? QIcon(QPixmap::fromImage(ImageList1.at(picture))) : QIcon(), QString::fromLatin1(position.toolTip));
        action->setObjectName(key);
        action->setToolTip(QString::fromLatin1(position.toolTip));
        action->setWhatsThis(QString::fromLatin1(position.description));
        if (position.tool) {
            // No tool is down at start; once the user presses one, one stays down.
            action->setCheckable(true);
            mTools->addAction(action);
        }
    }
    ZOApic->raise();
}

QLabel *frmSpatial::Panels(int index) const
{
    return index >= 1 && index <= int(mPanels.size()) ? mPanels[std::size_t(index - 1)] : nullptr;
}

QAction *frmSpatial::toolbarButton(const QString &key) const
{
    for (QAction *action : Toolbar1->actions()) {
        if (action->objectName() == key)
            return action;
    }
    return nullptr;
}

QString frmSpatial::entText() const
{
    const QListWidgetItem *item = ENT_lst->currentItem();
    return item ? item->text() : QString();
}

void frmSpatial::keepScaleLayer(const map::MapLayerPtr &layer)
{
    const QString key = layer->Name().toLower();
    map::MapLayerPtr *slot = key == QLatin1String("towns")         ? &TownsLayer
                             : key == QLatin1String("forestmills") ? &ForestMillsLayer
                             : key == QLatin1String("mnrdist")     ? &MnrDistLayer
                             : key == QLatin1String("wmu")         ? &WmuLayer
                             : key == QLatin1String("fma")         ? &FmaLayer
                             : key == QLatin1String("parks")       ? &ParksLayer
                             : key == QLatin1String("quarternary") ? &QuarternaryLayer
                             : key == QLatin1String("tertiary")    ? &TertiaryLayer
                             : key == QLatin1String("townships")   ? &TownshipsLayer
                             : key == QLatin1String("l_names")     ? &LakeNamesLayer
                             : key == QLatin1String("lakes")       ? &LakesLayer
                             : key == QLatin1String("m_river")     ? &RiversLayer
                                                                   : nullptr;
    if (slot)
        *slot = layer;
}

// ---- load ---------------------------------------------------------------------------------------

void frmSpatial::Form_Load()
{
    shared::SetSplashProgress(0.1);
    initialize_db();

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

    {
        const QSignalBlocker blocker(lstCover);
        for (const QString &title : shared::updateListTitles()) {
            auto *item = new QListWidgetItem(title, lstCover);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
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
}

void frmSpatial::buildLayers()
{
    const auto rows = shared::updateLayerTable();
    const auto marks = shared::updateLayerBuildProgressMarks();
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const shared::LayerRow &row = rows[std::size_t(i)];
        std::shared_ptr<map::DataSet> dataSet = GeoConnection->FindGeoDataset(row.key);
        if (!dataSet) {
            // The update program edits the reference layers and shows every other one: without a
            // layer's data it cannot work, so it says which is missing and ends.
            ui::msgBox(QStringLiteral("The map data set \"%1\" was not found in %2.")
                           .arg(row.key, QDir::toNativeSeparators(QDir::currentPath())));
            ui::End(kExitNoMapData);
        }
        auto layer = std::make_shared<map::MapLayer>();
        layer->setDataSet(dataSet);
        const bool lakes = i == shared::kUpdateLayerCount - 1;
        if (!lakes) {
            shared::applyLayerSymbol(row.symbol, layer->symbol());
            layer->setVisible(row.visibleWhenAdded);
        }
        Map1->Layers().Add(layer);
        if (lakes)
            Map1->Layers().Item(0)->setVisible(false);
        for (const shared::ProgressMark &mark : marks) {
            if (mark.index == i)
                shared::SetSplashProgress(mark.fraction);
        }
        if (i == 0)
            UpdGeorefLayer = layer;
        else if (i == 1)
            GeorefLayer = layer;
        keepScaleLayer(layer);
    }
}

// ---- resize -------------------------------------------------------------------------------------

MapSize frmSpatial::resizedMap(double scaleWidth, double scaleHeight, MapSize current)
{
    MapSize size = current;
    if (scaleHeight > 510.0)
        size.height = scaleHeight - 510.0;
    if (scaleWidth > 4380.0)
        size.width = scaleWidth - 4380.0;
    return size;
}

void frmSpatial::Form_Resize()
{
    if (!Map1)
        return;
    const ui::TwipsRect map = ui::twipsGeometry(*Map1);
    const MapSize size = resizedMap(Width(), Height(), {map.width, map.height});
    ui::setTwipsGeometry(*Map1, kPanelWidth, kMapTop, size.width, size.height);
    if (Toolbar1)
        ui::resizeTwips(*Toolbar1, Width(), ui::twipsGeometry(*Toolbar1).height);
}

// ---- layer list ---------------------------------------------------------------------------------

void frmSpatial::lstCover_itemcheck(int Item)
{
    const QListWidgetItem *entry = lstCover->item(Item);
    Map1->Layers().Item(Item)->setVisible(entry && entry->checkState() == Qt::Checked);
    Map1->Refresh();
}

void frmSpatial::setCoverChecked(int item, bool checked)
{
    {
        const QSignalBlocker blocker(lstCover);
        lstCover->item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    lstCover_itemcheck(item);
}

void frmSpatial::setCatListIndex(int index)
{
    {
        const QSignalBlocker blocker(CAT_lst);
        CAT_lst->setCurrentIndex(index);
    }
    CAT_lst_Click();
}

} // namespace korvis::update
