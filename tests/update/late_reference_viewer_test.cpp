// A reference the update program creates while the viewer is open is found by the viewer at once:
// by place, and by the browser of the record that uses it.

#include "tests/common/recordingservices.h"
#include "tests/common/scriptedtracker.h"
#include "tests/common/testdir.h"
#include "tests/update/entryanswers.h"
#include "tests/update/updatebasin.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/tracking.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "update/entry/frmcatinput.h"
#include "update/start/general.h"
#include "update/workspace/frmspatial.h"
#include "update/workspace/frmspatialrefinput.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/catalogue/queryrun.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace korvis;

TEST(LateReference, TheOpenViewerFindsItByPlaceAndShowsItInTheBrowser)
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    viewer::frmSpatial *viewerWindow = test::startMainWindowHere();
    viewerWindow->Map1->setFlashInterval(0);
    // Queries run through the real query runner, so the text and place searches read the live
    // catalogue.
    viewer::frmQuery::runQueryHandler = viewer::runQuery;
    // The viewer has drawn and searched its reference layer before the update program starts.
    viewerWindow->Map1->Refresh();
    ASSERT_TRUE(viewer::GeorefLayer && viewer::GeorefLayer->dataSet());
    // Counts the viewer's live reference features before the update program adds one. The final
    // check expects exactly one more, so the open viewer must see the new reference without
    // restarting.
    const int georefBefore = viewer::GeorefLayer->dataSet()->liveCount();

    ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
    update::frmSpatial *updateWindow = ui::Forms::get<update::frmSpatial>();
    auto scripted = std::make_unique<map::ScriptedTracker>();
    // The map takes ownership of the tracker, so a raw pointer is kept to queue shapes afterwards.
    map::ScriptedTracker *tracker = scripted.get();
    updateWindow->Map1->setTracker(std::move(scripted));
    updateWindow->Map1->setFlashInterval(0);

    // A small square near a corner of the update program's view.
    const map::Rectangle view = updateWindow->Map1->Extent();
    // The side is 1/200 of the view's width, so a view 2000 wide gives a square 10 across. It sits
    // 37% across and 41% up, and the ring repeats its first point to close.
    const double side = view.Width() / 200;
    const double x = view.Left() + view.Width() * 0.37, y = view.Bottom() + view.Height() * 0.41;
    const map::Polygon square({QPolygonF({QPointF(x, y), QPointF(x + side, y), QPointF(x + side, y + side),
                                          QPointF(x, y + side), QPointF(x, y)})});
    updateWindow->toolbarButton(QStringLiteral("Polygons"))->trigger();
    tracker->queuePolygon(square);
    // With the Polygons tool active, a mouse down takes the queued square as the drawn shape
    // before a new reference is asked for.
    updateWindow->Map1_MouseDown(1, 0, 10, 10);
    updateWindow->CMDNewRef_Click();
    ASSERT_TRUE(ui::Forms::isLoaded<update::frmSpatialRefInput>());
    auto *input = ui::Forms::get<update::frmSpatialRefInput>();
    // Index 5 is category 6, which is why the link in the list ends "_6" and its name is
    // upper-cased.
    input->Combo1->setCurrentIndex(5);
    input->Text1->setText(QStringLiteral("Late Arrival"));
    input->CMDOK_Click();
    ASSERT_TRUE(services.messages.texts().isEmpty()) << services.messages.texts().join(u'|').toStdString();

    // A record using the new reference.
    updateWindow->setCatListIndex(5);
    const auto items = updateWindow->ENT_lst->findItems(QStringLiteral("LATE ARRIVAL_6"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    updateWindow->ENT_lst->setCurrentItem(items.first());
    updateWindow->ENT_lst_dblClick();
    QString id;
    test::expectNewRecordAccepted(services.modal, QStringLiteral("Latecomer, R."), QStringLiteral("A place drawn today"),
                                  QStringLiteral("New/Place"), &id);
    updateWindow->CMD_UseRef->click();
    ASSERT_FALSE(id.isEmpty());
    // Clears the update program's state before the viewer searches.
    test::resetUpdateState();

    // By place: the drawn square, intersecting.
    services.messages.clear();
    services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &browser) {
        // Zoom is enabled in the browser only when the found record has a reference to zoom to.
        EXPECT_TRUE(browser.cmdINZOOM->isEnabled());
    });
    const QStringList ids = test::catalogueIdsFoundByPlace(*viewerWindow, map::Shape(square), square.Extent());
    EXPECT_EQ(services.modal.pendingScripts(), 0);
    EXPECT_TRUE(ids.contains(id)) << ids.join(QLatin1Char(' ')).toStdString();
    // The viewer must not report the new record as lacking a spatial reference.
    EXPECT_FALSE(services.messages.texts().contains(viewer::NoSpatialReferenceMessage));
    EXPECT_EQ(viewer::GeorefLayer->dataSet()->liveCount(), georefBefore + 1);
    test::resetViewerState();
}
