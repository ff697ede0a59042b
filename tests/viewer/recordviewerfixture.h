#pragma once

#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"

#include <QListWidget>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace korvis::test {

/// The texts of a list's entries, in list order.
inline QStringList listTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

/// The main window on a copy of the sample basin, with flashing made instant; a record viewer of
/// type `Viewer` is opened on a layer result as the searches do.
template <class Viewer>
struct RecordViewerFixture : ::testing::Test
{
    ScopedTestDir dir;
    ui::RecordingServices services;
    viewer::frmSpatial *spatial = nullptr;

    RecordViewerFixture()
    {
        spatial = startMainWindowHere();
        spatial->Map1->setFlashInterval(0);
        services.messages.clear();
    }
    ~RecordViewerFixture() override { resetViewerState(); }

    map::MapControl &map() { return *spatial->Map1; }

    /// Makes the layer at `index` the search target and its features matching `expression` the
    /// result.
    void search(int index, const QString &expression)
    {
        spatial->setCombo2ListIndex(index);
        viewer::ResultFeatures = map().Layers().Item(index)->SearchExpression(expression);
    }

    /// Shows the viewer modally and runs `script` while it is open.
    void show(std::function<void(Viewer &)> script)
    {
        bool seen = false;
        services.modal.template expect<Viewer>([&](Viewer &v) {
            seen = true;
            script(v);
        });
        ui::Forms::get<Viewer>()->showModal();
        EXPECT_TRUE(seen);
    }
};

} // namespace korvis::test
