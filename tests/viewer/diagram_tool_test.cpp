/*
 * Drives the viewer's FlowCharts toolbar tool from a started main window to the end. Modal windows
 * are answered by callbacks queued on the recorded services and are taken in the order the windows
 * appear. Each test queues callbacks that pick a title, press a diagram's link button or read the
 * citation window. It then triggers the tool and checks which windows were shown, the state of the
 * citation database and which forms are still loaded. The fixture's destructor resets the viewer's
 * globals, so no test sees another's database or forms.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "viewer/diagrams/flowdiagram.h"
#include "viewer/diagrams/frmflowtext.h"
#include "viewer/diagrams/frmtitles.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::FlowDiagram;
using viewer::frmFlowtext;
using viewer::frmSpatial;
using viewer::frmTitles;

namespace {

struct DiagramTool : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    // The destructor body runs before the members are destroyed, so the reset happens while the
    // test folder and recorded services still exist.
    ~DiagramTool() override { test::resetViewerState(); }

    // An empty variant starts the default sample; "no-flowcharts" starts one without the citation
    // database file.
    frmSpatial *start(const QString &variant = QString())
    {
        return test::startMainWindowHere(variant);
    }

    // Counts loaded forms by the "flow" name prefix of diagram windows such as "flow31".
    static int loadedDiagrams()
    {
        int count = 0;
        for (ui::Form *form : ui::Forms::loaded())
            count += form->Name().startsWith(QLatin1String("flow")) ? 1 : 0;
        return count;
    }
};

} // namespace

// The whole path over the sample basin: tool, list, diagram 3.1, link 1 and its three citations.
TEST_F(DiagramTool, TheToolOpensTheCitationDatabaseAndTheDiagramList)
{
    frmSpatial *w = start();
    QStringList entries;
    QString caption;
    // shown() later lists the windows in the order they appeared, which must match this queue.
    services.modal.expect<frmTitles>([](frmTitles &list) {
        EXPECT_EQ(list.lstTitles->count(), 14);
        // Index 0 is the first title, which opens diagram "flow31".
        list.setlstTitlesListIndex(0);
    });
    // Button 1 is link #1; clicking it opens the frmFlowtext window answered next.
    services.modal.expect(QStringLiteral("flow31"), [](ui::Form &window) { static_cast<FlowDiagram &>(window).cmd.at(1)->click(); });
    services.modal.expect<frmFlowtext>([&](frmFlowtext &f) {
        caption = f.Caption();
        for (int i = 0; i < f.lstCitations->count(); ++i)
            entries << f.lstCitations->item(i)->text();
    });
    w->toolbarButton(QStringLiteral("FlowCharts"))->trigger();

    EXPECT_EQ(services.modal.shown(), (QStringList{"frmTitles", "flow31", "frmFlowtext"}));
    EXPECT_EQ(caption, QStringLiteral("3.1 Changes in Geomorphologic Evolution Link #1"));
    EXPECT_EQ(entries.size(), 3);
    ASSERT_TRUE(viewer::FlowchartsDb);
    EXPECT_TRUE(viewer::FlowchartsDb->isOpen());
    // When the chain returns, the list and every diagram window are unloaded, but the map window
    // stays.
    EXPECT_FALSE(ui::Forms::isLoaded<frmTitles>());
    EXPECT_EQ(loadedDiagrams(), 0);
    EXPECT_TRUE(ui::Forms::isLoaded<frmSpatial>());

    // Each press opens the database anew and loads the list and its diagrams again.
    const auto first = viewer::FlowchartsDb;
    int diagramsWhileOpen = 0;
    // No further callback is queued, so only the list appears; 14 means one diagram per title was
    // loaded while it was open.
    services.modal.expect<frmTitles>([&](frmTitles &) { diagramsWhileOpen = loadedDiagrams(); });
    w->Toolbar1_ButtonClick(QStringLiteral("FlowCharts"));
    // A different handle shows the database was opened again rather than reused.
    EXPECT_NE(viewer::FlowchartsDb, first);
    EXPECT_EQ(diagramsWhileOpen, 14);
}

// In the supplied database diagram 3.10 has citations of its own under "3.10-n".
TEST_F(DiagramTool, Diagram310LooksUpItsOwnLinks)
{
    frmSpatial *w = start();
    QStringList linkIds;
    services.modal.expect<frmTitles>([](frmTitles &list) { list.setlstTitlesListIndex(9); });
    services.modal.expect(QStringLiteral("flow310"), [&](ui::Form &window) {
        auto &diagram = static_cast<FlowDiagram &>(window);
        for (const auto &[index, button] : diagram.cmd) {
            // Each click reloads LinkCitations for that button's link, which is then read in full.
            diagram.cmd_Click(index); // a citation window, if any, is closed at once
            for (viewer::LinkCitations->MoveFirst(); !viewer::LinkCitations->EOF_(); viewer::LinkCitations->MoveNext())
                linkIds << viewer::LinkCitations->Fields(QStringLiteral("linkid")).Value().toString();
        }
    });
    w->toolbarButton(QStringLiteral("FlowCharts"))->trigger();
    ASSERT_FALSE(linkIds.isEmpty());
    for (const QString &id : linkIds)
        EXPECT_TRUE(id.startsWith(QLatin1String("3.10-"))) << id.toStdString();
    const auto sql = viewer::FlowchartsDb->statementLog().originalStatements();
    // The exact logged text shows the lookup used the full "3.10" prefix.
    EXPECT_NE(std::find(sql.begin(), sql.end(), QStringLiteral("SELECT * FROM flowtext WHERE linkid = '3.10-1'")), sql.end());
}

TEST_F(DiagramTool, AMissingCitationDatabaseIsReportedAndTheMapStays)
{
    frmSpatial *w = start(QStringLiteral("no-flowcharts"));
    // Without flowcharts.mdb, a single critical message is shown, no modal appears, FlowchartsDb
    // stays empty and the program does not end.
    w->toolbarButton(QStringLiteral("FlowCharts"))->trigger();
    ASSERT_EQ(services.messages.messages().size(), 1u);
    EXPECT_TRUE(services.messages.texts()[0].startsWith(QStringLiteral("Could not find file")));
    EXPECT_TRUE(services.messages.texts()[0].contains(QStringLiteral("flowcharts.mdb")));
    EXPECT_EQ(services.messages.messages()[0].icon, ui::MsgBoxIcon::Critical);
    EXPECT_TRUE(services.modal.shown().isEmpty());
    EXPECT_FALSE(viewer::FlowchartsDb);
    EXPECT_FALSE(services.end.hasEnded());
    EXPECT_TRUE(ui::Forms::isLoaded<frmSpatial>());
}
