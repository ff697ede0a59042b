#include "update/start/general.h"

#include "update/entry/pickresults.h"
#include "update/workspace/frmspatial.h"

#include "platform/map/datasetchange.h"
#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "shared/filefault.h"
#include "shared/layertable.h"

namespace korvis::update {

void Main()
{
    // Only the reference layers are ever changed: a journal naming any other file is no journal
    // of this system's, and is not rolled back.
    map::DataSetChange::setChangeableDataSets(shared::referenceLayerKeys());
    shared::frmSplash *splash = ui::Forms::get<shared::frmSplash>();
    splash->Show();
    // Painted now: the load that follows keeps the event loop busy until the map is ready.
    splash->Refresh();
    splash->centreOnScreen();
    ui::screen().setMousePointer(ui::Pointer::Hourglass);

    frmSpatial *spatial = ui::Forms::get<frmSpatial>();
    // Placed before it is shown, so the window manager maps it there; centred again once framed.
    spatial->centreOnScreen();
    spatial->Show();
    spatial->centreOnScreen();

    ui::Forms::unload<shared::frmSplash>();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void resetGlobals()
{
    shared::survivingFileFaults(false);
    map::DataSetChange::setChangeableDataSets({});
    ProgressWidth = 0;
    CatalogueWorkspace.reset();
    CatalogueDb.reset();
    UpdateWorkspace.reset();
    UpdateDb.reset();
    GeorefLayer.reset();
    UpdGeorefLayer.reset();
    NewReferenceShape = map::Shape();
    resetPickResults();
}

QString asSentence(const QString &text)
{
    QString sentence = text;
    while (!sentence.isEmpty() && sentence.back().isSpace())
        sentence.chop(1);
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

} // namespace korvis::update
