// The map window's tools: the toolbar, a press on the map by the pressed tool, Zoom To Graphic, and
// the pointer's coordinates and shape while it moves over the map.

#include "update/workspace/frmspatial.h"

#include "update/start/general.h"
#include "update/workspace/hourglass.h"
#include "update/workspace/spatialrefs.h"

#include "platform/map/mapcontrol.h"
#include "platform/map/mapdrawcursors.h"
#include "shared/mapscale.h"
#include "shared/mapwindow.h"

#include <QAction>
#include <QLabel>

namespace korvis::update {

QString frmSpatial::pressedTool() const
{
    for (const char *key : {"Polygons", "ZoomIn", "ZoomOut", "Pan"}) {
        const QAction *button = toolbarButton(QLatin1String(key));
        if (button && button->isChecked())
            return QLatin1String(key);
    }
    return QString();
}

void frmSpatial::Map1_MouseDown(int, int, double, double)
{
    const QString tool = pressedTool();
    if (tool == QLatin1String("Polygons")) {
        // The earlier outline goes as soon as the new drawing starts.
        NewReferenceShape = map::Shape();
        Map1->TrackingLayer().Refresh(true);
        const map::Shape drawn(Map1->TrackPolygon());
        // A drawing given up, or one without an area, is no reference to store.
        if (isUsableReferencePolygon(drawn))
            NewReferenceShape = drawn;
        Map1->TrackingLayer().Refresh(true);
    } else if (tool == QLatin1String("ZoomIn")) {
        shared::zoomInByTracking(*Map1);
    } else if (tool == QLatin1String("ZoomOut")) {
        shared::zoomOut(*Map1);
    } else if (tool == QLatin1String("Pan")) {
        Map1->Pan();
    }
}

void frmSpatial::map1_MouseMove(int, int, double x, double y)
{
    Panels(2)->setText(shared::coordinateTextAt(*Map1, x, y));
    const QString tool = pressedTool();
    int pointer = map::PointerArrow;
    if (tool == QLatin1String("Polygons"))
        pointer = map::PointerCross;
    else if (tool == QLatin1String("ZoomIn"))
        pointer = map::PointerZoomIn;
    else if (tool == QLatin1String("ZoomOut"))
        pointer = map::PointerZoomOut;
    else if (tool == QLatin1String("Pan"))
        pointer = map::PointerPan;
    Map1->setMousePointer(pointer);
}

void frmSpatial::Toolbar1_ButtonClick(const QString &key)
{
    if (key == QLatin1String("FullExtent"))
        Map1->setExtent(Map1->FullExtent());
    else if (key == QLatin1String("ZoomGraphic"))
        zoomToGraphic();
}

void frmSpatial::zoomToGraphic()
{
    // Nothing shown (an empty category, or a reference without a shape): nothing to zoom to.
    if (!CurrentReferenceRs || CurrentReferenceRs->currentFeatureIndex() < 0)
        return;
    const map::Shape shape = CurrentReferenceRs->shape();
    if (shape.isNull())
        return;

    HourglassGuard hourglass;
    map::Rectangle r = shape.Extent();
    const map::Rectangle extent = Map1->Extent();
    const double h = extent.Height();
    const double w = extent.Width();
    if (h > r.Height() && w > r.Width()) {
        r.setBottom((r.Bottom() + extent.Bottom()) / 2);
        r.setRight((r.Right() + extent.Right()) / 2);
        r.setTop((r.Top() + extent.Top()) / 2);
        r.setLeft((r.Left() + extent.Left()) / 2);
    }
    Map1->setExtent(r);
    Map1->TrackingLayer().Refresh(true);
}

} // namespace korvis::update
