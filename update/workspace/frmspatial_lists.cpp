// The map window's spatial-reference lists (categories, their references, the references chosen
// for the next record) and the drawing of the shown and the new reference over the map.

#include "update/workspace/frmspatial.h"

#include "update/start/general.h"
#include "update/workspace/hourglass.h"
#include "update/workspace/spatialrefs.h"

#include "platform/map/expression.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/symbol.h"
#include <QSignalBlocker>
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "shared/mapwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

namespace korvis::update {

namespace {

// Colours as the window writes them (&HBBGGRR).
constexpr quint32 kGreen = 0x8000;
constexpr quint32 kRed = 0xFF;

} // namespace

void frmSpatial::CAT_lst_Click()
{
    HourglassGuard hourglass;
    Data1.DatabaseName = QStringLiteral(".");
    const qint16 n = qint16(CAT_lst->currentIndex() + 1);
    Data1.RecordSource = QStringLiteral("SELECT * FROM georef WHERE link like '*_") + QString::number(n) +
                         QStringLiteral("'") + QStringLiteral(" ORDER BY link");
    // The layer in memory holds what georef's files hold as long as nobody else changed them: the
    // list is then taken from it, without reading the files again.
    const QString pattern = QStringLiteral("*_") + QString::number(n);
    std::optional<QStringList> inMemory;
    if (GeorefLayer && !GeorefLayer->dataSet())
        inMemory = QStringList();  // unreadable beside a journal left as it is: its message says so
    else if (GeorefLayer && GeorefLayer->dataSet()
        && QFileInfo(GeorefLayer->dataSet()->dbfPath()).canonicalFilePath()
               == QFileInfo(QDir(Data1.DatabaseName).filePath(QStringLiteral("georef.dbf"))).canonicalFilePath())
        inMemory = linksLike(*GeorefLayer, pattern);
    const QStringList links = inMemory ? *inMemory : Data1.Refresh(QStringLiteral("LINK"));
    ENT_lst->clear();
    ENT_lst->addItems(links);
    if (!links.isEmpty()) {
        // Choosing the first entry here is no click of the user's; the click follows once.
        const QSignalBlocker quiet(ENT_lst);
        ENT_lst->setCurrentRow(0);
    }
    ENT_lst_Click();
}

void frmSpatial::ENT_lst_Click()
{
    HourglassGuard hourglass;
    CurrentReferenceRs.reset();
    // The link goes through the one quoting helper, so a link holding a quote is found too. A layer
    // left without data (unreadable beside a journal left as it is) finds nothing.
    if (GeorefLayer && GeorefLayer->dataSet())
        CurrentReferenceRs = GeorefLayer->SearchExpression(QStringLiteral("LINK = ") + map::quoteExpressionText(entText()));

    const map::Rectangle extent = Map1->Extent();
    const map::Rectangle full = Map1->FullExtent();
    if (extent.Left() != full.Left() && extent.Right() != full.Right() && extent.Top() != full.Top() &&
        extent.Bottom() != full.Bottom())
        Map1->setExtent(full);
    Map1->TrackingLayer().Refresh(true);
}

void frmSpatial::ENT_lst_dblClick()
{
    // An empty category has no link to choose: the entry form expects stored links only.
    if (!ENT_lst->currentItem())
        return;
    SEL_lst->addItem(entText());
}

void frmSpatial::SEL_lst_DblClick()
{
    const int row = SEL_lst->currentRow();
    if (row < 0 || row >= SEL_lst->count())
        return;
    delete SEL_lst->takeItem(row);
    SEL_lst->update();
}

// ---- map drawing --------------------------------------------------------------------------------

void frmSpatial::UpdateScaleText()
{
    MapScale = shared::showMapScale(*Map1, *Panels(1));
}

void frmSpatial::map1_BeforeLayerDraw(int index)
{
    UpdateScaleText();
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

void frmSpatial::Map1_AfterTrackingLayerDraw()
{
    // The new polygon's outline lies over the shown reference's fill.
    DrawRecordset(CurrentReferenceRs, kGreen, 0);
    DrawShape(NewReferenceShape, kRed, 1);
}

} // namespace korvis::update
