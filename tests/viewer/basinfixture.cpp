/*
 * Helpers for viewer tests on a sample basin copy. resetViewerState closes the catalogue, resets
 * the viewer's globals and removes the session's shape folder. startMainWindowHere loads the
 * splash, then the main window, then unloads the splash. catalogueIdsFoundByPlace runs a spatial
 * search through the window's own controls and reads the ciid values left in catseltable.
 */
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"
#include "viewer/workspace/spatialsearch.h"

#include <QCheckBox>
#include <QPushButton>

namespace korvis::test {

void resetViewerState()
{
    if (viewer::CatalogueDb && viewer::CatalogueDb->isOpen())
        viewer::CatalogueDb->Close();
    viewer::resetGlobals();
    // The session's folder goes with the test, as it goes with the program.
    viewer::removeTempShapeFolder();
}

viewer::frmSpatial *startMainWindowHere(const QString &variant)
{
    copySampleBasinHere(variant);
    ui::Forms::get<shared::frmSplash>();
    viewer::frmSpatial *window = ui::Forms::get<viewer::frmSpatial>();
    ui::Forms::unload<shared::frmSplash>();
    return window;
}

QStringList catalogueIdsFoundByPlace(viewer::frmSpatial &window, const map::Shape &shape, const map::Rectangle &extent)
{
    window.setCombo2ListIndex(0);
    window.setCombo1ListIndex(0);
    // The shape and search extent are set before the click, because the search reads them when
    // CMDspatial is clicked.
    viewer::PickedShape = shape;
    window.SearchExtent = extent;
    window.setList1ListIndex(1);
    window.CHKfilter->setChecked(false);
    window.CMDspatial->click();
    QStringList ids;
    // A snapshot recordset reads every selected ciid as text and is closed before the list is
    // returned.
    auto found = viewer::CatalogueDb->OpenRecordset(QStringLiteral("SELECT ciid FROM catseltable"), engine::dbOpenSnapshot);
    for (; !found->EOF_(); found->MoveNext())
        ids << found->Fields(0).Value().toString();
    found->Close();
    return ids;
}

} // namespace korvis::test
