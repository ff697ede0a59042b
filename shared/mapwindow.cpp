/*
 * Carries out the work both main map windows share. addTableLayers builds the map's layers from a
 * layer table while moving the splash bar. fitMapToForm sizes the map and toolbar on each resize.
 * Later on, the layer list's checks, the scale panel and the draw rules applied before each layer
 * act on the layers by their table index, and selections and zooms act on the same map control.
 */
#include "shared/mapwindow.h"

#include "platform/map/mapcontrol.h"
#include "platform/map/symbol.h"
#include "platform/ui/form.h"
#include "platform/ui/twips.h"
#include "shared/frmsplash.h"
#include "shared/layersymbol.h"
#include "shared/maprules.h"
#include "shared/mapscale.h"
#include "shared/selectiondrawing.h"

#include <QLabel>
#include <QListWidget>
#include <QToolBar>

namespace korvis::shared {

MapSize resizedMap(double scaleWidth, double scaleHeight, MapSize current)
{
    // Single precision, as the window's sizes have always been computed.
    MapSize size = current;
    const float height = float(scaleHeight);
    const float width = float(scaleWidth);
    // The thresholds are the toolbar (480) plus a 30 margin, and the left panel (4320) plus 60. At
    // the design size 10005 × 7320 the map becomes 5625 × 6810. A dimension at or below its
    // threshold keeps its current value.
    if (height > 510.0f)
        size.height = height - 480.0f - 30.0f;
    if (width > 4380.0f)
        size.width = width - 60.0f - 4320.0f;
    return size;
}

void fitMapToForm(const ui::Form &form, map::MapControl *map, QToolBar *toolbar, double left, double top)
{
    if (!map)
        return;
    // The current size is passed in so a dimension the rule leaves alone stays as it is.
    const ui::TwipsRect current = ui::twipsGeometry(*map);
    const MapSize size = resizedMap(form.Width(), form.Height(), {current.width, current.height});
    ui::setTwipsGeometry(*map, left, top, size.width, size.height);
    // The toolbar is aligned to the top edge and spans the window.
    if (toolbar)
        ui::resizeTwips(*toolbar, form.Width(), ui::twipsGeometry(*toolbar).height);
}

void showLayerByCheck(map::MapControl &map, const QListWidget &list, int item)
{
    const QListWidgetItem *entry = list.item(item);
    // A row with no list entry hides its layer.
    map.Layers().Item(item)->setVisible(entry && entry->checkState() == Qt::Checked);
    map.Refresh();
}

double showMapScale(const map::MapControl &map, QLabel &panel)
{
    const double scale = mapScaleOf(map);
    panel.setText(scaleText(scale));
    return scale;
}

void applyDrawRulesAt(map::MapControl &map, int index, double mapScale, map::DataConnection *connection)
{
    const map::MapLayerPtr layer = map.Layers().Item(index);
    // The rule that was taken is not needed here and is dropped.
    applyLayerDrawRules(*layer, mapScale, connection);
}

void drawRecordset(map::MapControl &map, const map::FeatureSetPtr &recs, quint32 color, int style)
{
    // colorFromBgr turns the &HBBGGRR value into a colour.
    drawSelection(map, recs, map::colorFromBgr(color), style);
}

void drawShape(map::MapControl &map, const map::Shape &shape, quint32 color, int style)
{
    drawSelection(map, shape, map::colorFromBgr(color), style);
}

std::vector<map::MapLayerPtr> addTableLayers(map::MapControl &map, std::span<const LayerRow> rows,
                                             std::span<const ProgressMark> marks,
                                             const std::function<map::MapLayerPtr(int, const LayerRow &)> &layerFor)
{
    std::vector<map::MapLayerPtr> layers(rows.size());
    // Rows are added last first; with the viewer's marks this reaches row 16 before row 7, so the
    // bar moves to 0.8 and then to 0.9.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const LayerRow &row = rows[std::size_t(i)];
        map::MapLayerPtr layer = layerFor(i, row);
        const bool lakes = i == int(rows.size()) - 1;
        // Only the last row, the lakes, is skipped. It keeps the map's default symbol and is
        // hidden only after it has been added.
        if (!lakes) {
            applyLayerSymbol(row.symbol, layer->symbol());
            layer->setVisible(row.visibleWhenAdded);
        }
        map.Layers().Add(layer);
        if (lakes)
            layer->setVisible(false);
        for (const ProgressMark &mark : marks) {
            if (mark.index == i)
                SetSplashProgress(mark.fraction);
        }
        // Each layer is stored at its row index, so the returned vector matches the table order
        // despite the reverse loop.
        layers[std::size_t(i)] = layer;
    }
    return layers;
}

void zoomInByTracking(map::MapControl &map)
{
    const map::Rectangle rectangle = map.TrackRectangle();
    // A click without a drag gives no area to show; the view stays as it is.
    if (rectangle.Width() <= 0 || rectangle.Height() <= 0)
        return;
    map.setExtent(rectangle);
}

void zoomOut(map::MapControl &map)
{
    constexpr double kZoomOutFactor = 1.5;
    map::Rectangle extent = map.Extent();
    // With the control's width unchanged, each press also raises the scale about 1.5 times, for
    // example from 20000 to 30000.
    extent.scale(kZoomOutFactor);
    map.setExtent(extent);
}

} // namespace korvis::shared
