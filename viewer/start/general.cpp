#include "viewer/start/general.h"

#include "shared/filefault.h"
#include "shared/layertable.h"

#include "shared/frmsplash.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmspatial.h"
#include "viewer/workspace/spatialsearch.h"

#include "platform/map/datasetchange.h"
#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

namespace korvis::viewer {

void Main()
{
    // Only the reference layers are ever changed: a journal naming any other file is no journal
    // of this system's, and is not rolled back.
    map::DataSetChange::setChangeableDataSets(shared::referenceLayerKeys());
    // The wrap routines report an unbreakable line in the program's own message box.
    setWrapMessenger([](const QString &message) { ui::msgBox(message); });

    // What sessions killed before their end left in the temporary folder goes; a running
    // session's folder is held by it and stays.
    removeFoldersOfEndedSessions();

    // The catalogue's large tables and the map's data sets are read while the windows are made.
    frmSpatial::startReading();

    shared::frmSplash *splash = ui::Forms::get<shared::frmSplash>();
    splash->Show();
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
    for (QString &code : FieldCodes)
        code.clear();
    ProgressWidth = 0;
    ViewedFeatures.reset();
    PickedFeatures.reset();
    ResultFeatures.reset();
    PickedShape = map::Shape();
    Qry1Def.reset();
    Qry2Def.reset();
    Qry3Def.reset();
    CatalogueDb.reset();
    StartKeyReads.clear();
    StartMapData.reset();
    CatalogueWorkspace.reset();
    CatalogueSelection.reset();
    RefSet.reset();
    GeorefLayer.reset();
    PageRows = 0;
    CurrentRecord = 0;
    RecordTotal = 0;
    HistPos = 0;
    HistCount = 0;
    RelatedStressors.reset();
    StudyDetailRecord.reset();
    RelatedStudies.reset();
    RelatedStations.reset();
    SelectionTarget.clear();
    HistResultFeatures.fill(nullptr);
    HistPickedShape.fill(map::Shape());
    HistPickedFeatures.fill(nullptr);
    for (auto &level : HistCriteria)
        level.fill(QString());
    SavedCriteria.fill(QString());
    PrintChoice.clear();
    FlowchartsDb.reset();
    LinkCitations.reset();
    DiagramNumber = 0.0f;
}

} // namespace korvis::viewer
