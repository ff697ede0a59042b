#pragma once

#include "platform/engine/compaction.h"
#include "platform/map/dataconnection.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "platform/map/shape.h"
#include "platform/ui/form.h"
#include "platform/ui/maskededit.h"
#include "platform/ui/printdialog.h"
#include "shared/mapwindow.h"
#include "shared/scalelayers.h"

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTemporaryDir;
class QToolBar;
class QWidget;

namespace korvis::map {
class MapControl;
}

namespace korvis::shared {
class LineControl;
}

namespace korvis::viewer {

/// Size of the map control in twips, as the resize rule computes it.
using MapSize = shared::MapSize;

/**
 * The viewer's main window: the map of the basin on the right, and on the left the search panel,
 * the theme filter and the layer list; the toolbar across the top and the status bar under the
 * panel.
 *
 * Its load does the real work of the start (the catalogue database, the 31 layers, the lists and
 * the start state) and its unload closes and compacts the catalogue. The layer at index i of the
 * map, entry i of `lstCover` and entry i of `Combo2` are row i of the layer table; entry i + 1 of
 * `Combo1` is row i.
 *
 * Setting a list's current entry or an entry's check mark through the set... functions runs the
 * list's handler at once, exactly once, also when the value does not change, as the user's choice
 * does.
 */
class frmSpatial : public ui::Form, public shared::ScaleLayers
{
    Q_OBJECT

public:
    frmSpatial();
    ~frmSpatial() override;

    // ---- controls ------------------------------------------------------------------------------
    QToolBar *Toolbar1 = nullptr;
    map::MapControl *Map1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QListWidget *lstCover = nullptr;
    QPushButton *CmdLegend = nullptr;
    QLabel *Label4 = nullptr;
    QComboBox *Combo2 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QPushButton *cmdAll = nullptr;
    QPushButton *CMDnone = nullptr;
    QCheckBox *CHKbio = nullptr;
    QCheckBox *CHKgeo = nullptr;
    QCheckBox *CHKdev = nullptr;
    QCheckBox *CHKsoc = nullptr;
    QCheckBox *CHKtek = nullptr;
    QCheckBox *CHKfilter = nullptr;
    ui::MaskedEdit *TXTFilter = nullptr;
    QLabel *LBLfilter = nullptr;
    QWidget *Shape1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLabel *Label3 = nullptr;
    QListWidget *List1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *CMDspatial = nullptr;
    shared::LineControl *Line1 = nullptr;
    QStatusBar *stsStatusBar = nullptr;
    QLabel *ZOApic = nullptr;
    ui::CommonDialog CommonDialog1;
    /// The toolbar buttons' pictures, in picture order (picture 1 first).
    QList<QImage> ImageList1;

    /// Panel 1 (the scale) or 2 (the pointer's coordinates) of the status bar.
    QLabel *Panels(int index) const;
    /// The toolbar button with the given key (exact comparison), or none.
    QAction *toolbarButton(const QString &key) const;

    // ---- state the window keeps ----------------------------------------------------------------
    /// The map data connection: the program's current directory, made on first use.
    std::unique_ptr<map::DataConnection> GeoConnection;
    /// The search shape's extent, set by the map tools; none when there is no shape.
    std::optional<map::Rectangle> SearchExtent;
    /// Map units that one inch of screen shows in the current view; 0 before the first draw.
    double MapScale = 0;
    // The twelve layers drawn by scale (`TownsLayer` … `RiversLayer`) and scaleLayer() come from
    // shared::ScaleLayers.
    /// The single-record browser's record shapes (drawn green over the map); empty while there is
    /// no browser.
    std::function<map::FeatureSetPtr()> BrowserShapeRecs;

    // ---- procedures ----------------------------------------------------------------------------
    /// Logs on, opens the catalogue database and prepares it for the viewer, in one transaction.
    void initialize_db();
    /// The exit's compaction: closes the catalogue and compacts it in place, its working tables
    /// (the selection, the history levels, `g_seltable`, `temptable`) emptied first.
    static engine::CompactionResult closeAndCompactCatalogue();
    /// Begins reading the catalogue's tables whose kept indexes the preparation checks
    /// (`StartKeyReads`) and opening the map's data sets (`StartMapData`), so that the reading goes
    /// on beside the logon and the windows' making.
    static void startReading();
    /// The data set names of the map's layers, in layer order.
    static QStringList layerKeys();
    void EnableThemeControls(bool Enabled);
    /// Shows or hides the layer at `Item` by the check mark of its list entry and redraws the map.
    void lstCover_itemcheck(int Item);

    // Search panel handlers.
    void Combo2_Click();
    void Combo1_Click();
    void List1_Click();
    void cmdAll_Click();
    void CMDnone_Click();
    void CmdLegend_Click();
    /// "Execute Spatial Search": runs ExecuteSearch.
    void CMDspatial_Click();

    /**
     * The spatial search: the layer at Combo2's index is searched with the picked features (or
     * else the drawn shape) by the chosen method; a layer result goes to g_seltable and the
     * layer's viewer, a catalogue result through tempshape.txt, qry1/qry2 and the theme filter to
     * catseltable, the query history and the single-record browser. The catalogue's writes are
     * one transaction: a failure is reported and leaves the previous selection and history.
     */
    void ExecuteSearch();
    /// A toolbar button pressed, by its key (exact comparison).
    void Toolbar1_ButtonClick(const QString &key);
    /// A mouse button pressed on the map (any button): the pressed tool acts at x, y (pixels).
    void Map1_MouseDown(int Button, int Shift, double x, double y);

    /// The command line that opens the exported map picture for customizing before printing.
    static QString pictureEditorCommand();

    // Code's way of choosing, as a user's choice would (the handler runs once, at once).
    void setCombo2ListIndex(int index);
    void setCombo1ListIndex(int index);
    void setList1ListIndex(int index);
    void setCoverChecked(int item, bool checked);

    /// The map's size for a client area (twips): each dimension changes only above its threshold.
    static MapSize resizedMap(double scaleWidth, double scaleHeight, MapSize current);

    // ---- map drawing and query history (drawing and history files) -----------------------------
    void UpdateScaleText();
    void map1_MouseMove(int Button, int Shift, double x, double y);
    void map1_BeforeLayerDraw(int index);
    void Map1_AfterTrackingLayerDraw();
    /// Draws every feature of `recs` (none: nothing) with one symbol; colour as &HBBGGRR.
    void DrawRecordset(const map::FeatureSetPtr &recs, quint32 color, int style);
    /// Draws one shape (a null shape: nothing); colour as &HBBGGRR.
    void DrawShape(const map::Shape &shape, quint32 color, int style);
    std::optional<map::Rectangle> GetRecordsetBounds(const map::FeatureSetPtr &recs);
    void ShowPrevQuery();
    void ShowNextQuery();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int &Cancel) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    /// True when at least one of the five theme boxes is checked.
    bool AnyThemeChecked() const;
    void buildToolbar();
    void buildLayers();
    map::MapLayerPtr emptyLayerFor(int row);
    /// Converts the georef layer's shapes for searching and reports one that cannot be.
    void buildGeorefIndex();
    /// Set by the load: the georef index is built once the map has shown its first picture.
    bool mGeorefIndexPending = false;

    // Map tools and toolbar commands (tools file).
    /// Key of the pressed tool, testing in toolbar order; empty when none is pressed.
    QString pressedTool() const;
    /// A drawn search shape becomes the search shape itself.
    void takeDrawnShape(const map::Shape &shape, const map::Rectangle &extent);
    /// The features of the shape-source layer that the search tool picked become the search shape.
    void takePickedFeatures(const map::FeatureSetPtr &found);
    void showFeatureBrowser();
    void printMapView();

    std::array<QLabel *, 2> mPanels{};
    QActionGroup *mTools = nullptr;
    /// Holds the empty stand-in data sets of layers whose data set is missing.
    std::unique_ptr<QTemporaryDir> mStandInDir;
};

/// Exit code of a start that could not connect to the map data.
inline constexpr int kExitNoMapData = 2;

} // namespace korvis::viewer
