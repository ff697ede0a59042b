/*
 * Tests the viewer's whole start through viewer::Main and the splash form it shows. The
 * ViewerStart fixture gives each test a scratch folder and recorded services, and resets the
 * viewer's globals afterwards. The tests check the splash's progress steps and the centred main
 * window. They also check the removal of session folders left in the temporary folder, the
 * splash's design layout, and which clicks close the splash.
 */
#include "tests/common/qtprinters.h"
#include "tests/common/heldfolder.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/twips.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "shared/linecontrol.h"
#include "viewer/workspace/frmspatial.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

using namespace korvis;
using shared::frmSplash;
using viewer::frmSpatial;

namespace {

struct ViewerStart : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    ~ViewerStart() override { test::resetViewerState(); }
};

// Sends only a press, with no release, straight to the widget; the point is in the widget's own
// coordinates, and mapToGlobal supplies the screen position.
void click(QWidget *widget, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

} // namespace

// Main steps the bar through tenths of ProgressWidth: 15 at the start, then 615 (0.1 × 6150) up to
// 6150, ten moves in all.
TEST_F(ViewerStart, MainGrowsTheBarInTenStepsAndLeavesTheMainWindowCentred)
{
    test::copySampleBasinHere();
    QPointer<frmSplash> splash = ui::Forms::get<frmSplash>();
    ASSERT_EQ(splash->barWidth(), 15.0f); // every start begins with the empty bar

    viewer::Main();

    ASSERT_TRUE(splash); // unloaded, deleted only when the event loop runs
    EXPECT_EQ(splash->barWidths(), (std::vector<float>{15, 615, 1230, 1845, 2460, 3075, 3690, 4305, 4920, 5535, 6150}));
    EXPECT_FALSE(ui::Forms::isLoaded<frmSplash>());
    EXPECT_EQ(viewer::ProgressWidth, 6150);
    // The pointer changes exactly twice: to the hourglass for the start, then back to the default.
    EXPECT_EQ(services.screen.changes(), (std::vector<int>{ui::Pointer::Hourglass, ui::Pointer::Default}));
    EXPECT_TRUE(services.messages.texts().isEmpty());
    EXPECT_FALSE(services.end.hasEnded());

    ASSERT_TRUE(ui::Forms::isLoaded<frmSpatial>());
    frmSpatial *spatial = ui::Forms::get<frmSpatial>();
    EXPECT_TRUE(spatial->isVisible());
    EXPECT_EQ(spatial->Caption(), QStringLiteral("Tarrow Basin Records Service"));
    // Centred with its frame.
    const QRect frame = spatial->frameGeometry();
    // The main window's frame is compared to the screen's centre in twips, allowing one pixel's
    // worth of twips, because the frame's position is held in whole pixels.
    EXPECT_NEAR(ui::pixelsToTwips(frame.x()), (services.screen.Width() - ui::pixelsToTwips(frame.width())) / 2,
                ui::TwipsPerPixel);
    EXPECT_NEAR(ui::pixelsToTwips(frame.y()), (services.screen.Height() - ui::pixelsToTwips(frame.height())) / 2,
                ui::TwipsPerPixel);
}

// The start removes the folders that killed sessions left in the temporary folder, and leaves
// a running session's.
TEST_F(ViewerStart, MainRemovesTheFoldersOfKilledSessions)
{
    test::copySampleBasinHere();
    const QString temp = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    // TMPDIR points inside the scratch folder, so the temporary folder the start searches holds
    // only the two session folders made here.
    const test::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp));
    const QString killed = temp + QStringLiteral("/korvis-session-Kd0001");
    const QString running = temp + QStringLiteral("/korvis-session-Rn0001");
    for (const QString &folder : {killed, running}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile list(folder + QStringLiteral("/tempshape.txt"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    }
    // Both folders are held as a live session holds its own. Killing the first holder leaves its
    // folder as a killed session would; the second stays held, and its list must survive.
    test::HeldFolder killedSession(killed);
    test::HeldFolder runningSession(running);
    ASSERT_TRUE(killedSession.held() && runningSession.held());
    killedSession.kill();

    viewer::Main();

    EXPECT_TRUE(ui::Forms::isLoaded<frmSpatial>());
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/tempshape.txt")));
}

TEST_F(ViewerStart, SplashCarriesItsTextsAndDesignGeometry)
{
    frmSplash *splash = ui::Forms::get<frmSplash>();
    // Read before any start runs, so 6150 is ProgressWidth's initial value.
    EXPECT_EQ(viewer::ProgressWidth, 6150);
    EXPECT_TRUE(splash->Caption().isEmpty());
    EXPECT_EQ(splash->Width(), 11985);
    EXPECT_EQ(splash->Height(), 4545);

    struct Expected
    {
        QWidget *control;
        QString text;
        ui::TwipsRect rect;
    };
    // Rectangles are left, top, width, height. Image1 starts left of and above the form's origin,
    // and rctStatusBar starts 15 wide, the empty bar.
    const Expected expected[] = {
        {splash->Image1, QString(), {-90, -15, 12000, 4560}},
        {splash->Label1, QStringLiteral("Load Status..."), {6315, 990, 2475, 240}},
        {splash->Label2[0], QStringLiteral("0%"), {4305, 1020, 345, 225}},
        {splash->Label2[1], QStringLiteral("100%"), {10155, 1050, 600, 255}},
        {splash->lblWelcome, QStringLiteral("Welcome to the Tarrow Basin Records Service (KORVIS)"), {150, 3600, 9705, 300}},
        {splash->lblDisclaimer,
         QStringLiteral("This information is provided as a public service, but we cannot guarantee that it is current "
                        "or accurate. Readers should verify the information before acting on it."),
         {135, 3960, 10530, 495}},
        {splash->rctStatusBar, QString(), {4410, 570, 15, 345}},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(qPrintable(e.control->objectName() + e.text));
        const ui::TwipsRect rect = ui::twipsGeometry(*e.control);
        // Twips come back through whole pixels.
        EXPECT_NEAR(rect.left, e.rect.left, ui::TwipsPerPixel);
        EXPECT_NEAR(rect.top, e.rect.top, ui::TwipsPerPixel);
        EXPECT_NEAR(rect.width, e.rect.width, ui::TwipsPerPixel);
        EXPECT_NEAR(rect.height, e.rect.height, ui::TwipsPerPixel);
        // Text and bold are checked only for labels with expected text; the image and the status
        // bar are compared by geometry alone.
        if (auto *label = qobject_cast<QLabel *>(e.control); label && !e.text.isEmpty()) {
            EXPECT_EQ(label->text(), e.text);
            EXPECT_TRUE(label->font().bold());
        }
    }
    EXPECT_TRUE(splash->lblWelcome->font().italic());
    // The frame: grey top and left, black bottom and right.
    EXPECT_EQ(splash->Line1[0]->BorderColor(), QColor(128, 128, 128));
    EXPECT_EQ(splash->Line1[1]->BorderColor(), QColor(128, 128, 128));
    EXPECT_EQ(splash->Line2[0]->BorderColor(), QColor(0, 0, 0));
    EXPECT_EQ(splash->Line2[1]->BorderColor(), QColor(0, 0, 0));
}

TEST_F(ViewerStart, OnlyAClickOnTheUncoveredRightEdgeClosesTheSplash)
{
    frmSplash *splash = ui::Forms::get<frmSplash>();
    splash->Show();
    click(splash->Image1, QPoint(100, 100));
    click(splash->lblDisclaimer, QPoint(5, 5));
    click(splash->Label1, QPoint(5, 5));
    EXPECT_TRUE(ui::Forms::isLoaded<frmSplash>());

    // A point two pixels inside the right edge at mid-height, where childAt confirms that no
    // control covers the form.
    const QPoint edge(splash->width() - 2, splash->height() / 2);
    ASSERT_EQ(splash->childAt(edge), nullptr);
    // Of the four clicks, only this one, on the form itself, unloads the splash.
    click(splash, edge);
    EXPECT_FALSE(ui::Forms::isLoaded<frmSplash>());

    // Later progress steps of the start then have no effect and reload nothing.
    shared::SetSplashProgress(0.5);
    EXPECT_FALSE(ui::Forms::isLoaded<frmSplash>());
}
