// The map window's "Create New Reference" and "Delete Selected Reference".

#include "update/workspace/frmspatial.h"

#include "update/start/general.h"
#include "update/workspace/frmspatialrefinput.h"
#include "update/workspace/hourglass.h"
#include "update/workspace/spatialrefs.h"

#include "platform/map/dataset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

#include <QListWidget>

namespace korvis::update {

void frmSpatial::CMDNewRef_Click()
{
    // Map1_MouseDown leaves this null when a drawing was given up or had no area, so the message
    // also follows a rejected polygon.
    if (NewReferenceShape.isNull()) {
        ui::msgBox(QStringLiteral("Use Polygon Tool to Create a Spatial Reference area first"));
        return;
    }
    Map1->TrackingLayer().Refresh(true);
    // One dialog: showing it again brings the open one forward unchanged.
    frmSpatialRefInput *input = ui::Forms::get<frmSpatialRefInput>();
    input->Show();
    input->raise();
    input->activateWindow();
    Map1->TrackingLayer().Refresh(true);
}

void frmSpatial::CMDDelRef_Click()
{
    // No reference shown (an empty category): nothing to delete.
    if (!CurrentReferenceRs || CurrentReferenceRs->currentFeatureIndex() < 0)
        return;
    const map::Shape shape = CurrentReferenceRs->Fields(QStringLiteral("shape")).Value().value<map::Shape>();
    if (shape.isNull()) {
        ui::msgBox(QStringLiteral("No shape to this record. Use Plotwise to delete."));
        return;
    }
    Map1->FlashShape(shape, 3);
    if (ui::msgBox(QStringLiteral("Are you sure you want to delete this record?"), ui::MsgBoxButtons::YesNo,
                   ui::MsgBoxIcon::None, QStringLiteral("KORVIS Reference"))
        != ui::MsgBoxResult::Yes)
        return;

    HourglassGuard hourglass;
    const QVariant unique = CurrentReferenceRs->Fields(QStringLiteral("unique")).Value();
    const QString link = CurrentReferenceRs->Fields(QStringLiteral("link")).valueText();
    // A missing or null unique skips the catalogue check; otherwise the delete stops when
    // catalogueReferencesUnique finds that id in CatalogueDb.
    if (unique.isValid() && !unique.isNull() && catalogueReferencesUnique(*CatalogueDb, unique.toLongLong())) {
        ui::msgBox(QStringLiteral(
            "Cannot delete this spatial record until all catalogue records referencing it have been removed"));
        return;
    }

    const std::shared_ptr<map::DataSet> georef = CurrentReferenceRs->dataSet();
    // Noted before the delete so a refusal can tell whether deleteReference read the layer again.
    const quint64 seen = georef->changeCount();
    const QString refused = deleteReference(CurrentReferenceRs, *UpdGeorefLayer);
    if (!refused.isEmpty()) {
        // The pointer comes back before the message box, not when the guard ends.
        hourglass.restore();
        ui::msgBox(refused, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation);
        // The layer was read again as another program left it: the list shows it so.
        if (georef->changeCount() != seen)
            CAT_lst_Click();
        return;
    }
    // Backwards, so taking a row never shifts one still to visit; every copy of the link goes,
    // since double clicks can add it more than once: rows A, B, A lose rows 2 and 0, leaving B.
    for (int row = SEL_lst->count() - 1; row >= 0; --row) {
        if (SEL_lst->item(row)->text() == link)
            delete SEL_lst->takeItem(row);
    }
    // Relists the category so the deleted link is gone and the first remaining entry is shown.
    CAT_lst_Click();
}

} // namespace korvis::update
