#include "tests/viewer/basinfixture.h"

#include "platform/ui/forms.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

namespace korvis::test {

void resetViewerState()
{
    if (viewer::CatalogueDb && viewer::CatalogueDb->isOpen())
        viewer::CatalogueDb->Close();
    viewer::resetGlobals();
}

viewer::frmSpatial *startMainWindowHere(const QString &variant)
{
    copySampleBasinHere(variant);
    ui::Forms::get<shared::frmSplash>();
    viewer::frmSpatial *window = ui::Forms::get<viewer::frmSpatial>();
    ui::Forms::unload<shared::frmSplash>();
    return window;
}

} // namespace korvis::test
