// The map window's way into the catalogue entry form.

#include "update/entry/frmcatinput.h"
#include "update/workspace/frmspatial.h"

#include "platform/ui/forms.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/services.h"

#include <QListWidget>

namespace korvis::update {

void frmSpatial::CMD_UseRef_Click()
{
    if (SEL_lst->count() == 0 &&
        ui::msgBox(QStringLiteral("No Spatial Reference identified for this record. Continue?"),
                   ui::MsgBoxButtons::YesNo) == ui::MsgBoxResult::No)
        return;
    ui::Forms::get<frmCatInput>()->showModal();
}

} // namespace korvis::update
