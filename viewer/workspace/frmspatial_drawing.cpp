// The main window's map drawing: the scale and pointer texts of the status bar, the scale rules
// applied before each layer draws, the selections drawn over the map, and the steps through the
// query history.

#include "frmspatial.h"

#include "viewer/start/general.h"
#include "viewer/start/history.h"

#include "shared/mapscale.h"
#include "shared/mapwindow.h"
#include "shared/selectiondrawing.h"

#include "platform/map/mapcontrol.h"
#include "platform/map/symbol.h"

#include <QLabel>

namespace korvis::viewer {

namespace {

// Selection colours as the window's callers write them (&HBBGGRR).
constexpr quint32 kMagenta = 0xFF00FF;
constexpr quint32 kGreen = 0x8000;
constexpr quint32 kRed = 0xFF;

} // namespace

void frmSpatial::UpdateScaleText()
{
    MapScale = shared::showMapScale(*Map1, *Panels(1));
}

void frmSpatial::map1_MouseMove(int Button, int Shift, double x, double y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Panels(2)->setText(shared::coordinateTextAt(*Map1, x, y));
}

void frmSpatial::map1_BeforeLayerDraw(int index)
{
    UpdateScaleText();
    // The update program may have committed a change to a layer since it was read.
    Map1->Layers().Item(index)->refreshFromDisk();
    shared::applyDrawRulesAt(*Map1, index, MapScale, GeoConnection.get());
}

void frmSpatial::DrawRecordset(const map::FeatureSetPtr &recs, quint32 color, int style)
{
    shared::drawRecordset(*Map1, recs, color, style);
}

void frmSpatial::DrawShape(const map::Shape &shape, quint32 color, int style)
{
    shared::drawShape(*Map1, shape, color, style);
}

std::optional<map::Rectangle> frmSpatial::GetRecordsetBounds(const map::FeatureSetPtr &recs)
{
    return shared::recordsetBounds(recs);
}

void frmSpatial::Map1_AfterTrackingLayerDraw()
{
    // Later selections lie over earlier ones: a picked feature that is also in the result shows red.
    DrawRecordset(ResultFeatures, kMagenta, 0);
    if (BrowserShapeRecs)
        DrawRecordset(BrowserShapeRecs(), kGreen, 0);
    DrawRecordset(ViewedFeatures, kGreen, 0);
    DrawRecordset(PickedFeatures, kRed, 1);
    DrawShape(PickedShape, kRed, 1);
}

void frmSpatial::ShowPrevQuery()
{
    stepQueryHistory(+1);
}

void frmSpatial::ShowNextQuery()
{
    stepQueryHistory(-1);
}

} // namespace korvis::viewer
