/*
 * Checks the spatial reference form's category and entry lists against a copy of the sample basin
 * in a scratch folder. The fixture starts the update program, takes the frmSpatial form it opened
 * and resets the update state afterwards. The tests drive the form through setCatListIndex and its
 * click handlers, then read back ENT_lst, SEL_lst, the shown reference and the map extent. One
 * test compares the in-memory listing of links with the engine's query of the same files,
 * including after another program has changed them.
 */
#include "tests/common/testdir.h"
#include "tests/update/otherprogram.h"
#include "tests/update/updatebasin.h"

#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "update/start/general.h"
#include "update/workspace/categories.h"
#include "update/workspace/frmspatial.h"
#include "update/workspace/spatialrefs.h"

#include <QComboBox>
#include <QListWidget>


#include <gtest/gtest.h>

using namespace korvis;
using update::frmSpatial;

namespace {

struct ReferenceLists : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *w = nullptr;

    void SetUp() override
    {
        test::copySampleBasinHere();
        // If Main throws or fails under the guard, SetUp stops here, w stays null and the test
        // body is skipped.
        ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
        w = ui::Forms::get<frmSpatial>();
    }
    // The reset runs in the destructor body, before the members are destroyed, so the scratch
    // folder still exists while the state is cleared.
    ~ReferenceLists() override { test::resetUpdateState(); }

    // The entry list's texts in the order the form shows them.
    QStringList entries() const
    {
        QStringList links;
        for (int i = 0; i < w->ENT_lst->count(); ++i)
            links << w->ENT_lst->item(i)->text();
        return links;
    }
};

} // namespace

TEST(ReferenceLink, EntryCategoryAndCapitals)
{
    EXPECT_EQ(update::referenceLink(QStringLiteral("North Arm"), 6), QStringLiteral("NORTH ARM_6"));
    EXPECT_EQ(update::referenceLink(QStringLiteral("north arm"), 6), QStringLiteral("NORTH ARM_6"));
    // The leading space and the existing underscore are kept: only letters are capitalised and
    // "_17" is appended.
    EXPECT_EQ(update::referenceLink(QStringLiteral(" Lake_2"), 17), QStringLiteral(" LAKE_2_17"));
    EXPECT_EQ(update::referenceCategories().size(), update::kCategoryCount);
}

TEST_F(ReferenceLists, EachCategoryListsExactlyTheLinksEndingInItsNumberInOrder)
{
    QStringList all;
    for (int position = 0; position < w->CAT_lst->count(); ++position) {
        // List position 0 is category 1, so every link in it must end in position + 1.
        const int number = position + 1;
        SCOPED_TRACE(number);
        w->setCatListIndex(position);
        const QStringList links = entries();
        for (const QString &link : links)
            EXPECT_EQ(link.section(QLatin1Char('_'), -1), QString::number(number)) << link.toStdString();
        QStringList sorted = links;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(links, sorted);
        // The first reference is shown at once, without a click.
        ASSERT_TRUE(w->CurrentReferenceRs);
        if (links.isEmpty()) {
            EXPECT_EQ(w->entText(), QString());
            EXPECT_EQ(w->CurrentReferenceRs->Count(), 0);
        } else {
            EXPECT_EQ(w->entText(), links.first());
            EXPECT_GT(w->CurrentReferenceRs->Count(), 0);
        }
        all << links;
    }
    // Together the categories list every stored reference once.
    auto every = update::GeorefLayer->SearchExpression(QStringLiteral("unique > -1"));
    // Each list holds only its own suffix, so equal counts mean no stored reference is missing or
    // listed twice.
    EXPECT_EQ(all.size(), every->Count());
}

// The lists come from the layer in memory while its files are as it left them, and from the files
// through the engine's dBASE driver once another program changed them: both give the same rows in
// the same order, one link in capitals and small letters included.
TEST_F(ReferenceLists, TheListFromMemoryIsTheEnginesQueryOfTheFiles)
{
    // Seven-category links that differ only in case or accent, plus one with an empty name, test
    // whether memory and engine order ties alike.
    for (const char *link : {"Mud Creek_7", "MUD CREEK_7", "mud creek_7", "ÉTANG_7", "étang_7", "_7"}) {
        auto records = update::GeorefLayer->Records();
        records->AddNew();
        records->Fields(QStringLiteral("unique")).setValue(990000);
        records->Fields(QStringLiteral("link")).setValue(QString::fromUtf8(link));
        records->Update();
    }
    for (int number = 1; number <= update::kCategoryCount; ++number) {
        SCOPED_TRACE(number);
        const QString pattern = QStringLiteral("*_%1").arg(number);
        const std::optional<QStringList> inMemory = update::linksLike(*update::GeorefLayer, pattern);
        ASSERT_TRUE(inMemory);
        w->Data1.RecordSource = QStringLiteral("SELECT * FROM georef WHERE link like '%1' ORDER BY link").arg(pattern);
        // Refresh gives the query's LINK column in row order, which must equal the in-memory list
        // exactly.
        EXPECT_EQ(*inMemory, w->Data1.Refresh(QStringLiteral("LINK")));
    }

    // Another program adds a reference: the list is read from the files and shows it.
    test::appendSquareAsAnotherProgram("georef", "ANOTHER PROGRAM_1");
    // Once the files have changed underneath the layer, linksLike gives no answer, so the form
    // must read the files instead.
    EXPECT_FALSE(update::linksLike(*update::GeorefLayer, QStringLiteral("*_1")));
    w->setCatListIndex(0);
    EXPECT_TRUE(entries().contains(QStringLiteral("ANOTHER PROGRAM_1")));
}

TEST_F(ReferenceLists, ChosenReferencesAreAppendedAndRemovedOneRowAtATime)
{
    w->setCatListIndex(0);
    // The sample basin gives category 1 references; should it change, this fails, not skips.
    ASSERT_GT(w->ENT_lst->count(), 0) << "category 1 of the sample basin is empty";
    const QString link = w->entText();
    w->ENT_lst_dblClick();
    w->ENT_lst_dblClick();
    ASSERT_EQ(w->SEL_lst->count(), 2);
    EXPECT_EQ(w->SEL_lst->item(1)->text(), link);
    w->SEL_lst->setCurrentRow(1);
    w->SEL_lst_DblClick();
    ASSERT_EQ(w->SEL_lst->count(), 1);
    EXPECT_EQ(w->SEL_lst->item(0)->text(), link);

    // The chosen rows stay across category changes.
    w->setCatListIndex(6);
    EXPECT_EQ(w->SEL_lst->count(), 1);
}

TEST_F(ReferenceLists, NothingIsChosenFromAnEmptyCategoryOrRemovedWithoutACurrentRow)
{
    // A category without references: find one.
    int empty = -1;
    // Stops at the first category whose entry list is empty.
    for (int position = 0; position < w->CAT_lst->count() && empty < 0; ++position) {
        w->setCatListIndex(position);
        if (w->ENT_lst->count() == 0)
            empty = position;
    }
    ASSERT_GE(empty, 0) << "every category of the sample basin has references";
    // A double click with no entry adds no row, and one with no rows chosen removes nothing.
    w->ENT_lst_dblClick();
    EXPECT_EQ(w->SEL_lst->count(), 0);
    w->SEL_lst_DblClick();
    EXPECT_EQ(w->SEL_lst->count(), 0);
}

TEST_F(ReferenceLists, AnEntryClickReturnsToTheFullExtentOnlyWhenAllFourEdgesMoved)
{
    const map::Rectangle full = w->Map1->FullExtent();
    struct Case
    {
        const char *name;
        map::Rectangle view;
        bool backToFull;
    };
    // A quarter of the width and height: for a full extent of 0 to 400, the zoomed view spans 100
    // to 300.
    const double dx = (full.Right() - full.Left()) / 4;
    const double dy = (full.Top() - full.Bottom()) / 4;
    const Case cases[] = {
        {"zoomed in", map::Rectangle(full.Left() + dx, full.Top() - dy, full.Right() - dx, full.Bottom() + dy), true},
        {"one shared edge", map::Rectangle(full.Left(), full.Top() - dy, full.Right() - dx, full.Bottom() + dy), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->Map1->setExtent(c.view);
        const map::Rectangle before = w->Map1->Extent();
        w->ENT_lst_Click();
        const map::Rectangle after = w->Map1->Extent();
        if (c.backToFull) {
            EXPECT_DOUBLE_EQ(after.Left(), full.Left());
            EXPECT_DOUBLE_EQ(after.Right(), full.Right());
        } else {
            EXPECT_DOUBLE_EQ(after.Left(), before.Left());
            EXPECT_DOUBLE_EQ(after.Right(), before.Right());
        }
    }
}
