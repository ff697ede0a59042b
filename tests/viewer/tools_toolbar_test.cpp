/*
 * Checks the spatial window's toolbar buttons: full extent, map printing, the feature browser,
 * clearing the selection and the text query. Printing passes through a dialog and a question, then
 * either goes to the printer or writes map.bmp and launches an editor on it. ToolbarTest builds
 * the window with one lake layer. The recording UI services answer dialogs and questions as queued
 * and keep what was shown, printed and launched. BasinToolbarTest loads the sample basin so that
 * searches return rows.
 */
#include "tests/common/testdir.h"
#include "tests/shared/shapefixture.h"
#include "tests/viewer/recordviewerfixture.h"

#include "viewer/records/frmviewrecord.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/engine/database.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/launcher.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/services.h"

#include "shared/layertable.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

const QString kNoResults = QStringLiteral("No Query Results To Display");

/// The main window built but not loaded, with one lake layer and the search targets listed.
class ToolbarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGlobals();
        window = std::make_unique<frmSpatial>();
        window->Map1->resize(200, 100);
        lakes = test::writeShapes(QStringLiteral("lakes"), 23,
                                  {test::boxFeature(0, 0, 100, 100), test::boxFeature(200, 0, 300, 100)});
        window->Map1->Layers().Add(test::visibleLayer(lakes));
        // Combo2 holds the search target titles, so a test can set SelectionTarget from any of its
        // entries.
        window->Combo2->addItems(shared::targetTitles());
    }

    void TearDown() override
    {
        window.reset();
        resetGlobals();
    }

    void press(const char *key) { window->toolbarButton(QLatin1String(key))->trigger(); }

    test::ScopedTestDir dir;
    ui::RecordingServices services;
    std::unique_ptr<frmSpatial> window;
    std::shared_ptr<map::DataSet> lakes;
};

TEST_F(ToolbarTest, FullExtentShowsTheWholeMap)
{
    window->Map1->setExtent(map::Rectangle(10, 20, 30, 10));
    press("FullExtent");
    // Full extent shows the layer's bounds, 0..300 by 0..100, whatever the view was before.
    EXPECT_EQ(window->Map1->Extent(), map::Rectangle(0, 100, 300, 0));
}

TEST_F(ToolbarTest, PrintMapAsksAfterTheDialogAndPrintsOrLeavesIt)
{
    // Cancelled dialog: nothing more, not even the question.
    services.printDialog.answerNext(false);
    press("PrintMap");
    ASSERT_EQ(services.printDialog.showings().size(), 1u);
    EXPECT_EQ(services.printDialog.showings()[0].flags, 0x80000 | 0x100000 | 0x8 | 0x4);
    EXPECT_TRUE(services.messages.messages().empty());

    // Cancel in the question: nothing printed, nothing written.
    services.messages.answerNext(ui::MsgBoxResult::Cancel);
    press("PrintMap");
    // The cancelled dialog raised no question, so this press adds the first message.
    ASSERT_EQ(services.messages.messages().size(), 1u);
    const ui::RecordedMessage &question = services.messages.messages()[0];
    EXPECT_EQ(question.text, QStringLiteral("Would you like to customize the map \rbefore printing?"));
    EXPECT_EQ(question.title, QStringLiteral("Print Map"));
    EXPECT_EQ(question.buttons, ui::MsgBoxButtons::YesNoCancel);
    EXPECT_TRUE(services.printer.documents().empty());
    EXPECT_TRUE(services.launcher.launches().empty());
    // Only customizing writes map.bmp, so its absence shows that Cancel wrote nothing.
    EXPECT_FALSE(QFile::exists(QStringLiteral("map.bmp")));

    // No: the map goes to the printer as one document with its picture.
    services.messages.answerNext(ui::MsgBoxResult::No);
    press("PrintMap");
    ASSERT_EQ(services.printer.documents().size(), 1u);
    ASSERT_FALSE(services.printer.documents()[0].pages.empty());
    EXPECT_EQ(services.printer.documents()[0].pages[0].pictures.size(), 1u);
    // There are two questions in all, the one answered Cancel and this one, and printing adds no
    // message.
    EXPECT_EQ(services.messages.messages().size(), 2u);
    EXPECT_TRUE(services.launcher.launches().empty());
}

/// Notes whether the map picture was there when the editor was started.
class CheckingLauncher : public ui::ProgramLauncher
{
public:
    // Records each call and whether map.bmp exists at that moment, then reports a successful
    // start.
    bool start(const QString &commandLine, ui::WindowStyle style) override
    {
        commandLines << commandLine;
        styles.push_back(style);
        pictureThere = QFile::exists(QStringLiteral("map.bmp"));
        return true;
    }
    QStringList commandLines;
    std::vector<ui::WindowStyle> styles;
    bool pictureThere = false;
};

TEST_F(ToolbarTest, CustomizingWritesThePictureBeforeStartingTheEditor)
{
    auto launcher = std::make_shared<CheckingLauncher>();
    // setLauncher returns the launcher it replaces. That launcher is put back right after the
    // press, so a failing assertion below cannot leave this one installed.
    auto previous = ui::Services::setLauncher(launcher);
    services.messages.answerNext(ui::MsgBoxResult::Yes);
    press("PrintMap");
    ui::Services::setLauncher(previous);

    // Yes writes map.bmp and opens it with xdg-open, maximized with focus. The picture is already
    // on disk when start runs, and it stays there afterwards.
    EXPECT_EQ(launcher->commandLines, QStringList{QStringLiteral("xdg-open map.bmp")});
    ASSERT_EQ(launcher->styles.size(), 1u);
    EXPECT_EQ(launcher->styles[0], ui::WindowStyle::MaximizedFocus);
    EXPECT_TRUE(launcher->pictureThere);
    EXPECT_TRUE(QDir::current().exists(QStringLiteral("map.bmp")));
    EXPECT_TRUE(services.printer.documents().empty());
    EXPECT_EQ(services.messages.messages().size(), 1u);
}

TEST_F(ToolbarTest, CustomizingTellsWhenThePictureOrTheEditorFails)
{
    // The editor cannot be started: the user is told where the picture is.
    services.launcher.setResult(false);
    services.messages.answerNext(ui::MsgBoxResult::Yes);
    press("PrintMap");
    ASSERT_EQ(services.messages.messages().size(), 2u);
    // The failure message quotes the command line, so the user knows where the picture is.
    EXPECT_TRUE(services.messages.messages()[1].text.contains(QStringLiteral("xdg-open map.bmp")));
    EXPECT_EQ(services.launcher.launches().size(), 1u);

    // The picture cannot be written (a folder stands in its place): no editor is started.
    ASSERT_TRUE(QFile::remove(QStringLiteral("map.bmp")));
    ASSERT_TRUE(QDir::current().mkdir(QStringLiteral("map.bmp")));
    // After clearing, the question is message 0 and the error message 1 again.
    services.messages.clear();
    services.messages.answerNext(ui::MsgBoxResult::Yes);
    press("PrintMap");
    ASSERT_EQ(services.messages.messages().size(), 2u);
    EXPECT_TRUE(services.messages.messages()[1].text.startsWith(
        QStringLiteral("The map picture could not be written to map.bmp.")));
    // There is still only one launch, because a failed write stops before the editor.
    EXPECT_EQ(services.launcher.launches().size(), 1u);
}

TEST_F(ToolbarTest, FeatureBrowserWithoutFittingResultsSaysSo)
{
    const map::FeatureSetPtr layerResult = test::allFeatures(lakes);
    struct Case
    {
        const char *name;
        int target;
        int selectionTargetIndex;  // -1: no selection target
        bool result;
        bool resultKept;
    };
    // Every case shows the no-results message, opens no browser and leaves CatalogueSelection
    // null. When SelectionTarget differs from the current target, the old result is dropped. For
    // catalogue entry 0, a layer result does not fit but is kept.
    const Case cases[] = {
        {"nothing searched", 4, -1, false, false},
        {"target switched since the search", 4, 5, true, false},
        {"catalogue target with a layer result", 0, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        services.messages.clear();
        window->Combo2->setCurrentIndex(c.target);  // code's change: no handler, no catalogue needed
        SelectionTarget = c.selectionTargetIndex < 0 ? QString() : window->Combo2->itemText(c.selectionTargetIndex);
        ResultFeatures = c.result ? layerResult : nullptr;
        press("FeatureBrowser");
        EXPECT_EQ(services.messages.texts(), QStringList{kNoResults});
        EXPECT_EQ(ResultFeatures != nullptr, c.resultKept);
        EXPECT_EQ(CatalogueSelection, nullptr);
        EXPECT_TRUE(services.modal.shown().isEmpty());
    }
}

/// The main window loaded on the sample basin.
using BasinToolbarTest = test::RecordViewerFixture<frmViewRecord>;

TEST_F(BasinToolbarTest, FeatureBrowserOpensTheWindowThatFitsTheTarget)
{
    // Entries 1 to 3 are the aquatic-impact layers with their own viewer.
    const std::pair<int, const char *> cases[] = {{3, "frmViewEffectRecord"}, {4, "frmViewRecord"}};
    for (const auto &[target, window] : cases) {
        SCOPED_TRACE(window);
        search(target, QStringLiteral("featureid = 1"));
        // Marking the searched target as the selection target makes the browser pick the window
        // for that target.
        SelectionTarget = spatial->Combo2->currentText();
        spatial->Toolbar1_ButtonClick(QStringLiteral("FeatureBrowser"));
        ASSERT_FALSE(services.modal.shown().isEmpty());
        EXPECT_EQ(services.modal.shown().last(), QLatin1String(window));
    }

    // The catalogue selection opens the single-record browser from its first record.
    spatial->setCombo2ListIndex(0);
    SelectionTarget = spatial->Combo2->currentText();
    CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM master"));
    // CurrentRecord starts at 7, so the handler run when frmBrowser shows can see that the browser
    // moved it to 1 or below.
    CurrentRecord = 7;
    // This is the index of the first form this press shows, because the earlier presses already
    // showed theirs.
    const int before = int(services.modal.shown().size());
    services.modal.expect(QStringLiteral("frmBrowser"), [](ui::Form &) { EXPECT_LE(CurrentRecord, 1); });
    spatial->Toolbar1_ButtonClick(QStringLiteral("FeatureBrowser"));
    ASSERT_GT(services.modal.shown().size(), before);
    EXPECT_EQ(services.modal.shown()[before], QStringLiteral("frmBrowser"));
    EXPECT_TRUE(services.messages.texts().isEmpty());
}

TEST_F(BasinToolbarTest, ClearSelectionAndTextQuery)
{
    search(4, QStringLiteral("featureid = 1"));
    PickedShape = map::Shape(map::Point(1, 2));
    spatial->SearchExtent = map::Rectangle(1, 2, 1, 2);
    spatial->Toolbar1_ButtonClick(QStringLiteral("ClearSelection"));
    // ClearSelection drops the search result and the picked shape.
    EXPECT_EQ(ResultFeatures, nullptr);
    EXPECT_TRUE(PickedShape.isNull());

    // The handler does nothing, so showing the form simply returns.
    services.modal.expect(QStringLiteral("frmQuery"), [](ui::Form &) {});
    spatial->Toolbar1_ButtonClick(QStringLiteral("TextQuery"));
    // frmQuery is the only modal form shown in this test, because the search before it showed
    // none.
    EXPECT_EQ(services.modal.shown(), QStringList{QStringLiteral("frmQuery")});
}

} // namespace
