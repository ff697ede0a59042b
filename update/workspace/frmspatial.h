#pragma once

#include "platform/map/dataconnection.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "platform/ui/form.h"
#include "shared/mapwindow.h"
#include "shared/scalelayers.h"

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace korvis::map {
class MapControl;
}

namespace korvis::shared {
class LineControl;
}

namespace korvis::update {

/// Size of the map control in twips, as the resize rule computes it.
using MapSize = shared::MapSize;

/**
 * The data control `Data1`: a query over the dBASE tables of a folder, read through the database
 * engine's dBASE driver each time it is refreshed, so the rows are those of the files as they are
 * at that moment.
 */
class DataControl
{
public:
    QString Caption = QStringLiteral("Data1");
    QString Connect = QStringLiteral("dBASE IV;");
    QString DatabaseName;
    QString RecordSource;

    /// Runs the record source and returns the values of `field` of its rows, in the query's order.
    QStringList Refresh(const QString &field);
};

/**
 * The update program's only main window: the map of the basin on the right, the spatial-reference
 * lists, the reference buttons, the layer list and the status bar on the left, the toolbar across
 * the top.
 *
 * Its load opens the catalogue and update databases, loads the 32 layers (index i of the map is
 * item i of `lstCover` and row i of the update layer table), chooses the first category and shows
 * the full extent. It has no closing handler: the databases are left as they are.
 */
class frmSpatial : public ui::Form, public shared::ScaleLayers
{
    Q_OBJECT

public:
    frmSpatial();
    ~frmSpatial() override;

    // ---- controls ------------------------------------------------------------------------------
    QToolBar *Toolbar1 = nullptr;
    DataControl Data1;
    QLabel *ZOApic = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *CAT_lst = nullptr;
    QLabel *Label2 = nullptr;
    QListWidget *ENT_lst = nullptr;
    QLabel *Label3 = nullptr;
    QListWidget *SEL_lst = nullptr;
    QPushButton *CMD_UseRef = nullptr;
    QPushButton *CMDNewRef = nullptr;
    QPushButton *CMDDelRef = nullptr;
    shared::LineControl *Line1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QListWidget *lstCover = nullptr;
    QStatusBar *stsStatusBar = nullptr;
    map::MapControl *Map1 = nullptr;
    /// The toolbar buttons' pictures, in picture order (picture 1 first).
    QList<QImage> ImageList1;

    /// Panel 1 (the scale) or 2 (the pointer's coordinates) of the status bar.
    QLabel *Panels(int index) const;
    /// The toolbar button with the given key (exact comparison), or none.
    QAction *toolbarButton(const QString &key) const;
    /// The text of `ENT_lst`: its current entry's link, "" when it has none.
    QString entText() const;

    // ---- state the window keeps ----------------------------------------------------------------
    /// The map data connection: the program's current directory, made on first use.
    std::unique_ptr<map::DataConnection> GeoConnection;
    /// Map units that one inch of screen shows in the current view; 0 before the first draw.
    double MapScale = 0;
    /// The georef features of the reference shown last; none before the first entry is shown.
    map::FeatureSetPtr CurrentReferenceRs;
    // The twelve layers drawn by scale (`TownsLayer` … `RiversLayer`) come from shared::ScaleLayers.

    // ---- procedures ----------------------------------------------------------------------------
    /// Logs on, opens the catalogue and update databases, rebuilds the catalogue's two indexes
    /// (all or nothing) and fills the category list.
    void initialize_db();
    /// Shows or hides the layer at `Item` by the check mark of its list entry and redraws the map.
    void lstCover_itemcheck(int Item);
    /// Lists the chosen category's references and shows the first.
    void CAT_lst_Click();
    /// Shows the current entry's reference on the map.
    void ENT_lst_Click();
    /// Appends the current entry's link to the chosen references.
    void ENT_lst_dblClick();
    /// Removes the current row of the chosen references.
    void SEL_lst_DblClick();
    /// Opens the catalogue entry form for the chosen references (asks first when there are none).
    void CMD_UseRef_Click();

    // ---- map tools -----------------------------------------------------------------------------
    /// A press on the map with the pressed tool: draw the new polygon, zoom in or out, pan.
    void Map1_MouseDown(int Button, int Shift, double x, double y);
    /// The pointer's map coordinates into the status bar, and the map's pointer by tool.
    void map1_MouseMove(int Button, int Shift, double x, double y);
    /// A toolbar button by its key: "FullExtent" and "ZoomGraphic" act; the tools only press.
    void Toolbar1_ButtonClick(const QString &key);
    /// The key of the pressed tool, or "" when none is pressed.
    QString pressedTool() const;

    // ---- creating and deleting references ------------------------------------------------------
    /// Opens the new-reference dialog (without waiting) for the polygon drawn last.
    void CMDNewRef_Click();
    /// Deletes the shown reference from both reference layers, after asking.
    void CMDDelRef_Click();

    // Code's way of choosing, as a user's choice would (the handler runs once, at once).
    void setCatListIndex(int index);
    void setCoverChecked(int item, bool checked);

    /// The map's size for a client area (twips): each dimension changes only above its threshold.
    static MapSize resizedMap(double scaleWidth, double scaleHeight, MapSize current);

    // ---- map drawing ---------------------------------------------------------------------------
    void UpdateScaleText();
    void map1_BeforeLayerDraw(int index);
    void Map1_AfterTrackingLayerDraw();
    /// Draws every feature of `recs` (none: nothing) with one symbol; colour as &HBBGGRR.
    void DrawRecordset(const map::FeatureSetPtr &recs, quint32 color, int style);
    /// Draws one shape (a null shape: nothing); colour as &HBBGGRR.
    void DrawShape(const map::Shape &shape, quint32 color, int style);

protected:
    void Form_Load() override;
    void Form_Resize() override;

private:
    void buildControls();
    void buildToolbar();
    void buildLayers();
    void zoomToGraphic();

    std::array<QLabel *, 2> mPanels{};
    QActionGroup *mTools = nullptr;
};

/// Exit code of a start that could not find its map data.
inline constexpr int kExitNoMapData = 2;

} // namespace korvis::update
