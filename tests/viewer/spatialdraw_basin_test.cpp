/*
 * Tests the main window loaded over a copy of the sample basin. Zooming it changes the scale
 * panel, which data the rivers layer shows, how many lake classes are drawn and the town labels'
 * height. Stepping through the query history restores real catalogue selections. The helpers set
 * the map's extent from a scale and fill the selection table as a search would.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/engine/database.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/renderer.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

/// The viewer's main window loaded over a copy of the sample basin.
class BasinDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // State is reset before the basin is copied and the window is loaded, so no earlier test's
        // globals leak in.
        test::resetViewerState();
        test::copySampleBasinHere();
        window = ui::Forms::get<frmSpatial>();
        ASSERT_TRUE(window);
    }

    void TearDown() override { test::resetViewerState(); }

    /// Shows an extent of the scale about the middle of the full extent.
    void zoomToScale(double scale)
    {
        const map::Point centre = window->Map1->FullExtent().center();
        const double inches = window->Map1->width() * 15 / 1440.0;
        const double half = scale * inches / 2;
        window->Map1->setExtent(
            map::Rectangle(centre.X() - half, centre.Y() + half, centre.X() + half, centre.Y() - half));
    }

    int lakeClassesShown() const
    {
        // Counts the non-null class values. It gives 0 when the renderer is not a value map.
        const auto classes = std::dynamic_pointer_cast<map::ValueMapRenderer>(window->LakesLayer->renderer());
        int shown = 0;
        for (int i = 0; classes && i < classes->ValueCount(); ++i)
            shown += classes->Value(i).isNull() ? 0 : 1;
        return shown;
    }

    /// Makes the catalogue records whose id matches the pattern the selection, as a search does.
    int selectCatalogue(const QString &pattern)
    {
        // Clears the selection table and copies in the matching master rows. The count comes from
        // a separate snapshot moved to its last row, and an empty selection gives 0.
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM master WHERE CiId Like '%1'").arg(pattern));
        CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
        auto counted = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"), engine::dbOpenSnapshot);
        if (counted->EOF_())
            return 0;
        counted->MoveLast();
        return counted->RecordCount();
    }

    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *window = nullptr;
};

TEST_F(BasinDrawTest, ZoomingTheLoadedMapChangesLabelsAndDetail)
{
    EXPECT_GT(window->MapScale, 0);
    EXPECT_EQ(window->Panels(1)->text(), QStringLiteral("Scale 1\":%1").arg(window->MapScale, 0, 'f', 0));
    ASSERT_TRUE(window->LakesLayer && window->RiversLayer && window->TownsLayer);

    zoomToScale(19999);
    EXPECT_EQ(window->MapScale, 19999);
    EXPECT_EQ(window->RiversLayer->Name(), QStringLiteral("rivers"));
    EXPECT_EQ(lakeClassesShown(), 3);
    const auto towns = std::dynamic_pointer_cast<map::LabelRenderer>(window->TownsLayer->renderer());
    ASSERT_TRUE(towns);
    // Label height is one tenth of the scale: 19999 gives 1999.9.
    EXPECT_DOUBLE_EQ(towns->Symbol(0).Height(), 1999.9);

    zoomToScale(80000);
    EXPECT_EQ(window->MapScale, 80000);
    EXPECT_EQ(window->RiversLayer->Name(), QStringLiteral("m_river"));
    EXPECT_EQ(lakeClassesShown(), 1);
    EXPECT_EQ(window->Panels(1)->text(), QStringLiteral("Scale 1\":80000"));
}

TEST_F(BasinDrawTest, HistoryStepsOverRealCatalogueSelections)
{
    const int biophysical = selectCatalogue(QStringLiteral("b*"));
    PushQueryHistory();
    const int geological = selectCatalogue(QStringLiteral("g*"));
    PushQueryHistory();
    ASSERT_GT(biophysical, 0);
    ASSERT_GT(geological, 0);
    QAction *prev = window->toolbarButton(QStringLiteral("PrevQuery"));
    QAction *next = window->toolbarButton(QStringLiteral("NextQuery"));
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    services.messages.clear();
    // Previous goes to level 1, the first selection; Next returns to level 0. Each step shows its
    // record count.
    prev->trigger();
    EXPECT_EQ(HistPos, 1);
    ASSERT_TRUE(CatalogueSelection);
    EXPECT_TRUE(CatalogueSelection->value(QStringLiteral("CiId")).toString().startsWith(u'b', Qt::CaseInsensitive));
    next->trigger();
    EXPECT_EQ(HistPos, 0);
    EXPECT_EQ(services.messages.texts(), QStringList({QStringLiteral("%1 Record(s)").arg(biophysical),
                                                      QStringLiteral("%1 Record(s)").arg(geological)}));

    // Clearing the selection keeps the history: the older query can still be restored.
    ResetSelection();
    // Clearing the selection keeps the history, so Previous still restores the first query.
    EXPECT_FALSE(CatalogueSelection);
    EXPECT_TRUE(prev->isEnabled());
    prev->trigger();
    EXPECT_EQ(services.messages.texts().last(), QStringLiteral("%1 Record(s)").arg(biophysical));
}

} // namespace
