// A record entered in the update program is found in the viewer, both programs working on one
// catalogue as two editors' programs would.

#include "tests/common/testdir.h"
#include "tests/update/entryanswers.h"
#include "tests/update/updatebasin.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "update/entry/frmcatinput.h"
#include "update/workspace/frmspatial.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/catalogue/queryrun.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace korvis;

TEST(EnteredRecord, IsFoundInTheViewerByATextQueryAndBySpatialSearchOverItsReference)
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    // The viewer's start prepares the catalogue the update program relies on (the table shape).
    viewer::frmSpatial *viewerWindow = test::startMainWindowHere();
    viewerWindow->Map1->setFlashInterval(0);
    viewer::frmQuery::runQueryHandler = viewer::runQuery;

    ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
    update::frmSpatial *updateWindow = ui::Forms::get<update::frmSpatial>();
    updateWindow->setCatListIndex(5);
    updateWindow->ENT_lst->setCurrentRow(0);
    updateWindow->ENT_lst_dblClick();
    QString id;
    test::expectNewRecordAccepted(services.modal, QStringLiteral("Newcomer, Q."), QStringLiteral("Ice roads of the Tarrow"),
                                  QStringLiteral("Ice/Roads"), &id);
    // The reference's extent, from the features the update program showed for it.
    const std::optional<map::Rectangle> place = viewerWindow->GetRecordsetBounds(updateWindow->CurrentReferenceRs);
    ASSERT_TRUE(place);
    updateWindow->CMD_UseRef->click();
    ASSERT_FALSE(id.isEmpty());
    test::resetUpdateState();

    services.messages.clear();
    bool browsed = false;
    services.modal.expect<viewer::frmBrowser>([&](viewer::frmBrowser &) { browsed = true; });
    viewerWindow->setCombo2ListIndex(0);
    viewer::frmQuery *query = ui::Forms::get<viewer::frmQuery>();
    query->txtCriteria[0]->setText(QStringLiteral("Titl Like '*ice roads*'"));
    query->opNEW->setChecked(true);
    query->cmdRunQuery_Click();
    EXPECT_TRUE(browsed);
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("1 Record(s)")});
    auto found = viewer::CatalogueDb->OpenRecordset(QStringLiteral("SELECT ciid FROM catseltable"), engine::dbOpenSnapshot);
    ASSERT_FALSE(found->EOF_());
    EXPECT_EQ(found->Fields(0).Value().toString(), id);
    found->Close();

    // By place: a rectangle over the reference, intersecting, without the area filter.
    services.messages.clear();
    services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
    const QStringList ids = test::catalogueIdsFoundByPlace(*viewerWindow, map::Shape(*place), *place);
    EXPECT_EQ(services.modal.pendingScripts(), 0);
    EXPECT_TRUE(ids.contains(id)) << ids.join(QLatin1Char(' ')).toStdString();
    test::resetViewerState();
}
