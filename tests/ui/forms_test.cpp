/*
 * Checks the Forms registry of default instances: get loads a window once and creates it anew
 * after unload, and unload runs the query-unload and unload handlers, where a nonzero Cancel keeps
 * the window. It also checks that loaded windows are listed in load order, that find matches names
 * exactly, that a failed load leaves nothing loaded and that geometry is in twips. The handlers of
 * all forms append to one shared events list, which the fixture clears before each test so the
 * order of handler calls can be compared.
 */
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvis::ui;

namespace {

// Shared by every form's handlers so one list shows their order across windows; cleared in SetUp.
QStringList events;

class frmAlpha : public Form
{
public:
    frmAlpha() : Form(QStringLiteral("frmAlpha")) {}
    // Copied into Cancel by Form_Unload; nonzero makes the unload fail.
    int cancelUnload = 0;

protected:
    void Form_Load() override { events << QStringLiteral("alpha load"); }
    // The mode is 1 when unloaded from code and 0 when closed as by the title bar, as the tests
    // below expect.
    void Form_QueryUnload(int &, int unloadMode) override
    {
        events << QStringLiteral("alpha query unload %1").arg(unloadMode);
    }
    void Form_Unload(int &Cancel) override
    {
        events << QStringLiteral("alpha unload");
        Cancel = cancelUnload;
    }
};

class frmBeta : public Form
{
public:
    frmBeta() : Form(QStringLiteral("frmBeta")) {}

protected:
    void Form_Load() override
    {
        events << QStringLiteral("beta load");
        // The load handler reaches its own window through the default instance.
        Forms::get<frmBeta>()->setCaption(QStringLiteral("Beta"));
    }
    void Form_Unload(int &) override
    {
        events << QStringLiteral("beta unload");
        // Unloading itself again from its own unload handler does nothing more.
        Unload();
        // Unloads alpha from within beta's unload, so alpha's handlers are logged after "beta
        // unload".
        Forms::unload<frmAlpha>();
    }
};

class frmBroken : public Form
{
public:
    frmBroken() : Form(QStringLiteral("frmBroken")) {}

protected:
    // The throw leaves get, and the window must not stay registered.
    void Form_Load() override { throw std::runtime_error("load failed"); }
};

QStringList names(const QList<Form *> &forms)
{
    QStringList result;
    for (Form *form : forms)
        result << form->Name();
    return result;
}

class FormsTest : public ::testing::Test
{
protected:
    void SetUp() override { events.clear(); }
    RecordingServices services;
};

} // namespace

TEST_F(FormsTest, DefaultInstanceLoadsOnceAndIsCreatedAnewAfterUnload)
{
    EXPECT_FALSE(Forms::isLoaded<frmAlpha>());
    frmAlpha *first = Forms::get<frmAlpha>();
    EXPECT_EQ(Forms::get<frmAlpha>(), first);
    EXPECT_TRUE(Forms::isLoaded<frmAlpha>());
    EXPECT_FALSE(first->isVisible());

    EXPECT_TRUE(Forms::unload<frmAlpha>());
    EXPECT_FALSE(Forms::isLoaded<frmAlpha>());
    EXPECT_TRUE(Forms::unload<frmAlpha>()); // not loaded: nothing runs

    Forms::get<frmAlpha>();
    // The second get built a fresh alpha, so the load handler is logged twice.
    EXPECT_EQ(events, (QStringList{"alpha load", "alpha query unload 1", "alpha unload", "alpha load"}));
}

TEST_F(FormsTest, LoadedWindowsAreListedInLoadOrderByName)
{
    Forms::get<frmAlpha>();
    Forms::get<frmBeta>();
    // A plain Form given a name directly; ownership moves to Forms through load.
    auto extra = std::make_unique<Form>(QStringLiteral("flow31"));
    Form *flow = Forms::load(std::move(extra));
    EXPECT_EQ(names(Forms::loaded()), (QStringList{"frmAlpha", "frmBeta", "flow31"}));
    EXPECT_EQ(Forms::find(QStringLiteral("flow31")), flow);
    // find compares names with case, unlike the layer lookup.
    EXPECT_EQ(Forms::find(QStringLiteral("FLOW31")), nullptr);
    // The caption was set by beta's own load handler through the default instance.
    EXPECT_EQ(Forms::get<frmBeta>()->Caption(), "Beta");

    // Beta's unload handler unloads alpha as well.
    EXPECT_TRUE(Forms::get<frmBeta>()->Unload());
    EXPECT_EQ(names(Forms::loaded()), (QStringList{"flow31"}));
    EXPECT_EQ(events, (QStringList{"alpha load", "beta load", "beta unload", "alpha query unload 1", "alpha unload"}));
}

TEST_F(FormsTest, CancelledUnloadKeepsTheWindowAndTitleBarCloseIsTheUserMode)
{
    frmAlpha *alpha = Forms::get<frmAlpha>();
    alpha->Show();
    alpha->cancelUnload = 1;
    // close returns false while Cancel is nonzero, and the window stays loaded and visible.
    EXPECT_FALSE(alpha->close());
    EXPECT_TRUE(Forms::isLoaded<frmAlpha>());
    EXPECT_TRUE(alpha->isVisible());

    alpha->cancelUnload = 0;
    EXPECT_TRUE(alpha->close());
    EXPECT_FALSE(Forms::isLoaded<frmAlpha>());
    EXPECT_FALSE(alpha->isVisible());
    // Both attempts used close, so both query unloads report mode 0.
    EXPECT_EQ(events, (QStringList{"alpha load", "alpha query unload 0", "alpha unload", "alpha query unload 0",
                                   "alpha unload"}));
}

TEST_F(FormsTest, FailedLoadLeavesNoWindowLoaded)
{
    // Forms does not catch the load error; it reaches the caller.
    EXPECT_THROW(Forms::get<frmBroken>(), std::runtime_error);
    EXPECT_FALSE(Forms::isLoaded<frmBroken>());
    EXPECT_TRUE(Forms::loaded().isEmpty());
}

TEST_F(FormsTest, FormGeometryIsInTwipsAndClientAreaNeverNegative)
{
    frmAlpha *alpha = Forms::get<frmAlpha>();
    // Move takes left, top, width and height in twips, and each reads back unchanged.
    alpha->Move(1200, 600, 11985, 4545);
    EXPECT_EQ(alpha->Left(), 1200);
    EXPECT_EQ(alpha->Top(), 600);
    EXPECT_EQ(alpha->Width(), 11985);
    EXPECT_EQ(alpha->Height(), 4545);
    alpha->setTag(QStringLiteral("flow31"));
    EXPECT_EQ(alpha->Tag(), "flow31");

    alpha->setMinimumTwipsSize(1500, 1500);
    // A negative width is raised to the 1500-twip minimum set just before.
    alpha->setWidth(-300);
    EXPECT_EQ(alpha->Width(), 1500);
}
