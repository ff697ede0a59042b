/*
 * The main window's map tools and toolbar commands. A press on the map is routed by whichever tool
 * button is checked: the drawing tools either make the drawn shape the search shape, or search the
 * shape-source layer chosen in Combo1 and make the found features the search shape. Both paths set
 * PickedShape, PickedFeatures and SearchExtent together, emptying the other selection, then
 * refresh the tracking layer so the red selection is redrawn. The other keys set the map pointer,
 * reset the view or selection, step the query history, open record viewers or the titles window,
 * or print the map.
 */
#include "viewer/workspace/frmspatial.h"

#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/diagrams/frmtitles.h"
#include "viewer/records/frmvieweffectrecord.h"
#include "viewer/records/frmviewrecord.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "shared/cataloguenames.h"

#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/shape.h"
#include "platform/map/mapdrawcursors.h"
#include "platform/ui/forms.h"
#include "platform/ui/launcher.h"
#include "platform/ui/printdialog.h"
#include "platform/ui/printjob.h"
#include "platform/ui/services.h"
#include "shared/mapwindow.h"

#include <QAction>
#include <QComboBox>

namespace korvis::viewer {

namespace {

/// Search methods of the map's searches: a point in a polygon, features in or touching an area,
/// features a line crosses.
constexpr int kMethodPointInPolygon = 12;
// Rectangles and polygons share the area method; the numbers go unchanged to the layer's
// SearchShape.
constexpr int kMethodArea = 11;
constexpr int kMethodLine = 2;
/// How near a clicked point must be to a point or line feature to pick it, in map units.
constexpr double kPickDistance = 0.05;

// A relative name, so the export and the editor command both resolve it against the process's
// current directory.
const QString kMapPicture = QStringLiteral("map.bmp");

} // namespace

QString frmSpatial::pictureEditorCommand()
{
    // The desktop's default opener hands the picture to whichever editor the user prefers.
    return QStringLiteral("xdg-open ") + kMapPicture;
}

// The first checked button in this list wins; the empty result makes Map1_MouseDown do nothing.
QString frmSpatial::pressedTool() const
{
    for (const char *key : {"Points", "Rectangles", "Lines", "Polygons", "ZoomIn", "ZoomOut", "Pan"}) {
        const QAction *button = toolbarButton(QLatin1String(key));
        if (button && button->isChecked())
            return QLatin1String(key);
    }
    return QString();
}

// Picked features are dropped so only the drawn shape is drawn and searched; for a point the
// extent is a rectangle at that point.
void frmSpatial::takeDrawnShape(const map::Shape &shape, const map::Rectangle &extent)
{
    PickedShape = shape;
    SearchExtent = extent;
    PickedFeatures.reset();
    Map1->TrackingLayer().Refresh(true);
}

// The found set may be empty; SearchExtent then takes whatever GetRecordsetBounds gives for it,
// possibly none. The null PickedShape draws nothing.
void frmSpatial::takePickedFeatures(const map::FeatureSetPtr &found)
{
    PickedFeatures = found;
    SearchExtent = GetRecordsetBounds(found);
    PickedShape = map::Shape();
    Map1->TrackingLayer().Refresh(true);
}

// For example, Combo1 entry 0 gives source -1 (the drawn shape) and entry 3 gives layer 2.
void frmSpatial::Map1_MouseDown(int, int, double x, double y)
{
    // Entry 0 of the shape source is the drawn shape itself; entry i + 1 is the layer at i.
    const int source = Combo1->currentIndex() - 1;
    const QString tool = pressedTool();

    // Called only on the paths where source is at least 0, so no negative index reaches Layers().
    auto sourceLayer = [&] { return Map1->Layers().Item(source); };

    if (tool == QLatin1String("Points")) {
        const map::Point point = Map1->ToMapPoint(x, y);
        if (source < 0) {
            takeDrawnShape(map::Shape(point), map::Rectangle::atPoint(point));
            return;
        }
        const map::MapLayerPtr layer = sourceLayer();
        // A click inside a polygon picks that polygon; points and lines are picked within
        // kPickDistance of the click instead, since a click rarely lands exactly on them.
        if (layer->shapeType() == map::ShapeTypePolygon)
            takePickedFeatures(layer->SearchShape(map::Shape(point), kMethodPointInPolygon, QString()));
        else
            takePickedFeatures(layer->SearchByDistance(map::Shape(point), kPickDistance, QString()));
    } else if (tool == QLatin1String("Rectangles")) {
        const map::Rectangle rectangle = Map1->TrackRectangle();
        if (source < 0)
            takeDrawnShape(map::Shape(rectangle), rectangle);
        else
            takePickedFeatures(sourceLayer()->SearchShape(map::Shape(rectangle), kMethodArea, QString()));
    } else if (tool == QLatin1String("Lines")) {
        const map::Line line = Map1->TrackLine();
        // A drawing the user gave up is no search shape: the last one stays.
        if (line.Parts().isEmpty())
            return;
        if (source < 0)
            takeDrawnShape(map::Shape(line), line.Extent());
        else
            takePickedFeatures(sourceLayer()->SearchShape(map::Shape(line), kMethodLine, QString()));
    } else if (tool == QLatin1String("Polygons")) {
        const map::Polygon polygon = Map1->TrackPolygon();
        if (polygon.Parts().isEmpty())
            return;
        if (source < 0)
            takeDrawnShape(map::Shape(polygon), polygon.Extent());
        else
            takePickedFeatures(sourceLayer()->SearchShape(map::Shape(polygon), kMethodArea, QString()));
    } else if (tool == QLatin1String("ZoomIn")) {
        // Zooming stops once the view is already narrower than the minimum: with a minimum of 100
        // and a width of 80 the press is ignored.
        if (Map1->MinimumViewWidth() > Map1->Extent().Width())
            return;
        shared::zoomInByTracking(*Map1);
    } else if (tool == QLatin1String("ZoomOut")) {
        shared::zoomOut(*Map1);
    } else if (tool == QLatin1String("Pan")) {
        Map1->Pan();
    }
}

void frmSpatial::Toolbar1_ButtonClick(const QString &key)
{
    // These keys only change the pointer; the button's checked state, read by pressedTool at the
    // next press, decides what the tool does.
    if (key == QLatin1String("Points") || key == QLatin1String("Rectangles") || key == QLatin1String("Lines")
        || key == QLatin1String("Polygons")) {
        Map1->setMousePointer(map::PointerCross);
    } else if (key == QLatin1String("ZoomIn")) {
        Map1->setMousePointer(map::PointerZoomIn);
    } else if (key == QLatin1String("ZoomOut")) {
        Map1->setMousePointer(map::PointerZoomOut);
    } else if (key == QLatin1String("Pan")) {
        Map1->setMousePointer(map::PointerPan);
    } else if (key == QLatin1String("FullExtent")) {
        Map1->setExtent(Map1->FullExtent());
    } else if (key == QLatin1String("ClearSelection")) {
        ResetSelection();
    } else if (key == QLatin1String("TextQuery")) {
        ui::Forms::get<frmQuery>()->showModal();
    } else if (key == QLatin1String("PrevQuery")) {
        ShowPrevQuery();
    } else if (key == QLatin1String("NextQuery")) {
        ShowNextQuery();
    } else if (key == QLatin1String("FeatureBrowser")) {
        showFeatureBrowser();
    } else if (key == QLatin1String("FlowCharts")) {
        // A missing or unreadable citation database is reported and the map stays in use.
        try {
            // FlowchartsDb is replaced before the titles window opens, which then reads it; on
            // failure the window is not shown.
            FlowchartsDb = CatalogueWorkspace->OpenDatabase(shared::kFlowchartsFile);
        } catch (const engine::EngineError &error) {
            ui::msgBox(error.message(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical);
            return;
        }
        ui::Forms::get<frmTitles>()->showModal();
    } else if (key == QLatin1String("PrintMap")) {
        printMapView();
    }
}

void frmSpatial::showFeatureBrowser()
{
    // A selection made for another search target must not be shown as this one's.
    if (Combo2->currentText() != SelectionTarget) {
        ResultFeatures.reset();
        CatalogueSelection.reset();
    }
    const int target = Combo2->currentIndex();
    // Entry 0 of Combo2 is the catalogue, whose browser starts at the first record; any later
    // entry is a map layer with a feature result.
    if (CatalogueSelection && target == 0) {
        CurrentRecord = 0;
        ShowCatalogueBrowser();
    } else if (ResultFeatures && target > 0) {
        // Entries 1 to 3 are the aquatic-impact layers, which have their own viewer.
        if (target <= 3)
            ui::Forms::get<frmViewEffectRecord>()->showModal();
        else
            ui::Forms::get<frmViewRecord>()->showModal();
    } else {
        ui::msgBox(QStringLiteral("No Query Results To Display"), ui::MsgBoxButtons::OKOnly);
    }
}

void frmSpatial::printMapView()
{
    CommonDialog1.Flags = ui::PrintDialogFlags::DisablePrintToFile | ui::PrintDialogFlags::HidePrintToFile
                          | ui::PrintDialogFlags::NoPageNums | ui::PrintDialogFlags::NoSelection;
    // A cancelled or failed dialog ends the printout quietly.
    if (!CommonDialog1.ShowPrinter())
        return;

    const ui::MsgBoxResult answer =
        ui::msgBox(QStringLiteral("Would you like to customize the map \rbefore printing?"),
                   ui::MsgBoxButtons::YesNoCancel, ui::MsgBoxIcon::None, QStringLiteral("Print Map"));
    // Cancel, or any answer other than Yes or No, ends the printout without printing.
    if (answer == ui::MsgBoxResult::No) {
        // A printer that fails is reported and the map stays in use.
        ui::runPrintJob([this] {
            if (!Map1->PrintMap(ui::printer(), QStringLiteral("map1"), QString(), false))
                ui::msgBox(QStringLiteral("The map could not be printed.\r\n") + Map1->lastError(),
                           ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation);
        });
    } else if (answer == ui::MsgBoxResult::Yes) {
        // A failed export stops here, so the editor is never opened on a stale or missing picture.
        if (!Map1->ExportMap(map::ExportTypeBmp, kMapPicture, 1.0)) {
            ui::msgBox(QStringLiteral("The map picture could not be written to %1.\r\n").arg(kMapPicture)
                           + Map1->lastError(),
                       ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation);
            return;
        }
        // The message names both the command and the picture file so the user can open the picture
        // by hand.
        if (!ui::launcher().start(pictureEditorCommand(), ui::WindowStyle::MaximizedFocus))
            ui::msgBox(QStringLiteral("The picture editor could not be started (%1). The map picture is in %2.")
                           .arg(pictureEditorCommand(), kMapPicture),
                       ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation);
    }
}

} // namespace korvis::viewer
