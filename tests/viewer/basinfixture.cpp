#include "tests/viewer/basinfixture.h"

#include "sampledata/samplebasin.h"
#include "platform/ui/forms.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

namespace korvis::test {

void copySampleBasinHere(const QString &variant)
{
    static QMap<QString, std::shared_ptr<QTemporaryDir>> written;
    auto &dir = written[variant];
    if (!dir) {
        dir = std::make_shared<QTemporaryDir>();
        sampledata::SampleOptions options;
        options.variant = variant;
        options.pictures = false;
        sampledata::writeSampleBasin(dir->path(), options);
    }
    sampledata::copySampleBasin(dir->path(), QDir::currentPath());
}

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
