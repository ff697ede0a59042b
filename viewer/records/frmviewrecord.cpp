/*
 * Shows one feature of an ordinary map layer: the constructor builds the shared record controls
 * and map buttons, and the list click finds the chosen id and shows that feature's attributes.
 */
#include "frmviewrecord.h"

#include "recordview.h"

#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/shape.h"
#include "platform/ui/services.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

namespace korvis::viewer {

frmViewRecord::frmViewRecord() : RecordViewForm(QStringLiteral("frmViewRecord"))
{
    buildRecordControls();
    buildMapButtons(2400);
    Move(2880, 2160, 6060, 2880);
}

bool frmViewRecord::zoomsToPoints() const
{
    frmSpatial &spatial = recordsMainWindow();
    // The main window's target index is used as the layer index, so only a point layer gets the
    // point box.
    return spatial.Map1->Layers().Item(spatial.Combo2->currentIndex())->shapeType() == map::ShapeTypePoint;
}

void frmViewRecord::lstListBox_Click()
{
    QListWidgetItem *item = lstListBox->currentItem();
    if (!item)
        return;
    const QString id = item->text();

    findViewedFeature(id);
    // Print goes off before the check, so a failed lookup leaves nothing printable; it comes back
    // on only with a non-empty text.
    cmdPrint->setEnabled(false);
    if (ViewedFeatures->Eof()) {
        ui::msgBox(QStringLiteral("No Record Found for Feature ID: ") + id);
        return;
    }

    const QString text = featureAttributeText(ViewedFeatures, AttributeUnits{QStringLiteral(" sq. kilometers")});
    presentViewedFeature();
    setText(text);
    if (!text.isEmpty())
        cmdPrint->setEnabled(true);
}

} // namespace korvis::viewer
