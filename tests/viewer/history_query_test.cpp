#include "tests/common/testdir.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/shared/shapefixture.h"

#include "viewer/start/general.h"
#include "viewer/start/history.h"

#include "platform/engine/databasetestaccess.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/sqliteconnection.h"
#include "platform/map/mapcontrol.h"
#include "tests/common/recordingservices.h"

#include <QAction>

#include <map>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

const QString SelectSelection = QStringLiteral("SELECT * FROM catseltable");
const QString InsertZeroFromSelection = QStringLiteral("INSERT INTO zero_prevtable SELECT * FROM catseltable");

/**
 * A catalogue with the working tables and the six history tables, the main window's map and
 * history buttons, and recorded services. Query n of a test has n rows "q<n>-1" .. "q<n>-<n>",
 * criteria "run <n>" / "read <n>", and a result feature set of its own.
 */
class HistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGlobals();
        // A fresh file each time, so a test may start over within itself.
        CatalogueDb = engine::DBEngine::CreateDatabase(QStringLiteral("catalogue%1.mdb").arg(mCatalogues++));
        CatalogueDb->Execute(QStringLiteral("CREATE TABLE catseltable (catid TEXT(20))"));
        CatalogueDb->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid LONG)"));
        for (int k = 0; k < kHistoryLevels; ++k)
            CatalogueDb->Execute(QStringLiteral("CREATE TABLE %1 (catid TEXT(20))").arg(historyTableName(k)));
        features = test::writeShapes(QStringLiteral("pts"), 21,
                                     {test::pointFeature(1, 1), test::pointFeature(2, 2), test::pointFeature(3, 3)});
        prevQuery.setEnabled(false);
        nextQuery.setEnabled(false);
        setSelectionControls(&map, &prevQuery, &nextQuery);
    }

    void TearDown() override
    {
        setSelectionControls(nullptr, nullptr, nullptr);
        resetGlobals();
    }

    /// Makes query n the current selection, as a search does just before it pushes.
    void select(int n)
    {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        for (int row = 1; row <= n; ++row)
            CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (catid) VALUES ('q%1-%2')").arg(n).arg(row));
        CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
        ResultFeatures = map::FeatureSet::create(features, {0});
        PickedFeatures = map::FeatureSet::create(features, {1, 2});
        PickedShape = map::Shape(map::Point(n, n));
        SavedCriteria = {QStringLiteral("run %1").arg(n), QStringLiteral("read %1").arg(n)};
        results[n] = ResultFeatures;
    }

    void push(int n)
    {
        select(n);
        PushQueryHistory();
    }

    /// The number of the query a table holds (from its rows' ids), 0 for an empty table.
    int queryIn(const QString &table)
    {
        auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM ") + table, engine::dbOpenSnapshot);
        if (rows->EOF_())
            return 0;
        rows->MoveLast();
        const int count = rows->RecordCount();
        const QString id = rows->value(QStringLiteral("catid")).toString();
        const int query = id.mid(1, id.indexOf(u'-') - 1).toInt();
        EXPECT_EQ(count, query) << table.toStdString();
        return query;
    }

    /// The query each level holds, level 0 first.
    std::vector<int> levels()
    {
        std::vector<int> held;
        for (int k = 0; k < kHistoryLevels; ++k)
            held.push_back(queryIn(historyTableName(k)));
        return held;
    }

    std::vector<QString> statements() { return CatalogueDb->statementLog().originalStatements(); }
    void clearLog() { CatalogueDb->statementLog().clear(); }

    test::ScopedTestDir dir;
    ui::RecordingServices services;
    map::MapControl map;
    QAction prevQuery{QStringLiteral("PrevQuery")};
    QAction nextQuery{QStringLiteral("NextQuery")};
    std::shared_ptr<map::DataSet> features;
    std::map<int, map::FeatureSetPtr> results;
    int mCatalogues = 0;
};

TEST_F(HistoryTest, PushMovesEveryFilledLevelUpAndCopiesOnlyTheNewSelection)
{
    for (int highest = -1; highest <= 5; ++highest) {
        SCOPED_TRACE(highest);
        TearDown();
        SetUp();
        for (int n = 1; n <= highest + 1; ++n)
            push(n);
        const int newest = highest + 2;
        select(newest);
        clearLog();
        PushQueryHistory();
        const int histCount = std::min(highest + 1, 5);
        EXPECT_EQ(HistCount, histCount);
        EXPECT_EQ(HistPos, 0);
        EXPECT_EQ(prevQuery.isEnabled(), histCount >= 1);
        EXPECT_FALSE(nextQuery.isEnabled());

        // The only rows written are the new selection's: no level is copied into another.
        std::vector<QString> inserts;
        for (const QString &statement : statements())
            if (statement.startsWith(QStringLiteral("INSERT")))
                inserts.push_back(statement);
        EXPECT_EQ(inserts, std::vector<QString>{InsertZeroFromSelection});

        // Level k now holds query newest - k, the objects and criteria with it.
        std::vector<int> expectedLevels(kHistoryLevels, 0);
        for (int k = 0; k <= histCount; ++k)
            expectedLevels[size_t(k)] = newest - k;
        EXPECT_EQ(levels(), expectedLevels);
        for (int k = 0; k <= histCount; ++k) {
            EXPECT_EQ(HistResultFeatures[size_t(k)], results[newest - k]) << k;
            EXPECT_EQ(HistPickedShape[size_t(k)].asPoint()->X(), newest - k) << k;
            EXPECT_EQ(HistCriteria[0][size_t(k)], QStringLiteral("run %1").arg(newest - k));
            EXPECT_EQ(HistCriteria[1][size_t(k)], QStringLiteral("read %1").arg(newest - k));
        }
    }
}

TEST_F(HistoryTest, SessionOfSearchesAndStepsKeepsTheRowsTheCopyingHistoryWouldHold)
{
    // The history as the documents' copying steps leave it, computed on lists: for k from the new
    // count down to 1, level k is emptied when it held a query and takes level k - 1's rows; then
    // level 0 takes the selection.
    std::vector<QStringList> copied(kHistoryLevels);
    const auto copyingPush = [&](const QStringList &rows) {
        if (rows.isEmpty())
            return;
        int highest = -1;
        for (int k = kHistoryLevels - 1; k >= 0 && highest < 0; --k)
            if (!copied[size_t(k)].isEmpty())
                highest = k;
        const int count = std::min(highest + 1, kHistoryLevels - 1);
        for (int k = count; k >= 1; --k) {
            if (k <= highest)
                copied[size_t(k)].clear();
            copied[size_t(k)] += copied[size_t(k - 1)];
        }
        copied[0] = rows;
    };
    const auto rowsOf = [&](const QString &table) {
        QStringList rows;
        auto set = CatalogueDb->OpenRecordset(QStringLiteral("SELECT catid FROM ") + table, engine::dbOpenSnapshot);
        for (; !set->EOF_(); set->MoveNext())
            rows << set->value(QStringLiteral("catid")).toString();
        return rows;
    };
    const auto expectSameLevels = [&] {
        for (int k = 0; k < kHistoryLevels; ++k)
            EXPECT_EQ(rowsOf(historyTableName(k)), copied[size_t(k)]) << "level " << k;
    };
    // Saved queries name the levels: after every move they read what the level's name holds.
    CatalogueDb->CreateQueryDef(QStringLiteral("levelone"), QStringLiteral("SELECT * FROM one_prevtable"));
    CatalogueDb->CreateQueryDef(QStringLiteral("levelfive"), QStringLiteral("SELECT * FROM five_prevtable"));

    // Sizes of the session's results, 0 for a search that found nothing; rows in falling order, so
    // an order the tables made up would show.
    const int sizes[] = {3, 7, 0, 1, 5, 2, 4, 6, 0, 3};
    int search = 0;
    for (int size : sizes) {
        ++search;
        SCOPED_TRACE(search);
        QStringList rows;
        for (int r = 0; r < size; ++r)
            rows << QStringLiteral("s%1-%2").arg(search).arg(size - r);
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        for (const QString &row : rows)
            CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (catid) VALUES ('%1')").arg(row));
        CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
        PushQueryHistory();
        copyingPush(rows);
        expectSameLevels();
        EXPECT_EQ(rowsOf(QStringLiteral("levelone")), copied[1]);
        EXPECT_EQ(rowsOf(QStringLiteral("levelfive")), copied[5]);

        // Back as far as the history goes and forward again: each step restores its level and
        // leaves the levels as they were.
        if (search == 6 || search == 10) {
            int steps = 0;
            while (prevQuery.isEnabled()) {
                stepQueryHistory(+1);
                ++steps;
                EXPECT_EQ(rowsOf(QStringLiteral("catseltable")), copied[size_t(HistPos)]);
            }
            EXPECT_EQ(steps, HistCount);
            while (nextQuery.isEnabled()) {
                stepQueryHistory(-1);
                EXPECT_EQ(rowsOf(QStringLiteral("catseltable")), copied[size_t(HistPos)]);
            }
            EXPECT_EQ(HistPos, 0);
            expectSameLevels();
        }
    }
    EXPECT_EQ(HistCount, 5);
}

TEST_F(HistoryTest, SeventhAndLaterPushesDropTheOldestLevel)
{
    for (int n = 1; n <= 8; ++n)
        push(n);
    EXPECT_EQ(HistCount, 5);
    EXPECT_EQ(levels(), (std::vector<int>{8, 7, 6, 5, 4, 3}));
    EXPECT_EQ(HistResultFeatures[5], results[3]);
    EXPECT_EQ(HistCriteria[1][5], QStringLiteral("read 3"));
    EXPECT_TRUE(prevQuery.isEnabled());
}

TEST_F(HistoryTest, FirstQueryGoesToLevelZeroWithBothButtonsOff)
{
    push(1);
    EXPECT_EQ(levels(), (std::vector<int>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(HistCount, 0);
    EXPECT_FALSE(prevQuery.isEnabled());
    EXPECT_FALSE(nextQuery.isEnabled());
}

TEST_F(HistoryTest, WithoutASelectionObjectNothingHappens)
{
    push(1);
    push(2);
    CatalogueSelection = nullptr;
    HistPos = 1;
    nextQuery.setEnabled(true);
    clearLog();
    PushQueryHistory();
    EXPECT_TRUE(statements().empty());
    EXPECT_EQ(HistPos, 1);
    EXPECT_TRUE(nextQuery.isEnabled());
}

TEST_F(HistoryTest, EmptySearchReturnsToTheNewestLevelWithoutStoringIt)
{
    push(1);
    push(2);
    push(3);
    stepQueryHistory(+1);
    ASSERT_EQ(HistPos, 1);
    ASSERT_TRUE(nextQuery.isEnabled());

    CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
    CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
    clearLog();
    PushQueryHistory();
    for (const QString &statement : statements())
        EXPECT_FALSE(statement.contains(QStringLiteral("_prevtable"))) << statement.toStdString();
    EXPECT_EQ(HistPos, 0);
    EXPECT_EQ(HistCount, 2);
    EXPECT_FALSE(nextQuery.isEnabled());
    EXPECT_TRUE(prevQuery.isEnabled());
    EXPECT_EQ(levels(), (std::vector<int>{3, 2, 1, 0, 0, 0}));

    // A step back now restores level 1, not the newest query.
    stepQueryHistory(+1);
    EXPECT_EQ(queryIn(QStringLiteral("catseltable")), 2);
}

TEST_F(HistoryTest, PrevAndNextWalkTheLevelsWithTheirButtonsAndCounts)
{
    push(1);
    push(2);
    push(3);
    ASSERT_EQ(HistCount, 2);
    korvis::test::MapDrawCounts counts(map);
    services.screen.setMousePointer(ui::Pointer::Default);
    const size_t pointerChanges = services.screen.changes().size();

    struct Step
    {
        int step;
        int histPos;
        int query;  // also its number of records
        bool prev;
        bool next;
    };
    const Step walk[] = {
        {+1, 1, 2, true, true},
        {+1, 2, 1, false, true},
        {-1, 1, 2, true, true},
        {-1, 0, 3, true, false},
    };
    int index = 0;
    for (const Step &s : walk) {
        SCOPED_TRACE(index++);
        services.messages.clear();
        clearLog();
        stepQueryHistory(s.step);
        EXPECT_EQ(HistPos, s.histPos);
        EXPECT_EQ(HistCount, 2);
        EXPECT_EQ(prevQuery.isEnabled(), s.prev);
        EXPECT_EQ(nextQuery.isEnabled(), s.next);
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("%1 Record(s)").arg(s.query)});
        EXPECT_EQ(services.messages.messages()[0].pointer, ui::Pointer::Default);
        EXPECT_EQ(services.messages.messages()[0].title, QString());
        const QString word = historyLevelWord(s.histPos);
        EXPECT_EQ(statements(), (std::vector<QString>{QStringLiteral("DELETE * FROM catseltable"),
                                                      QStringLiteral("INSERT INTO catseltable SELECT * FROM ") + word
                                                          + QStringLiteral("_prevtable"),
                                                      SelectSelection}));
        EXPECT_EQ(queryIn(QStringLiteral("catseltable")), s.query);
        ASSERT_TRUE(CatalogueSelection);
        EXPECT_EQ(CatalogueSelection->AbsolutePosition(), 0);
        EXPECT_EQ(CatalogueSelection->RecordCount(), s.query);
        EXPECT_EQ(CurrentRecord, 1);
        EXPECT_EQ(SelectionTarget, QStringLiteral("Catalogue"));
        EXPECT_EQ(ResultFeatures, results[s.query]);
        EXPECT_EQ(PickedShape.asPoint()->X(), s.query);
        EXPECT_EQ(SavedCriteria[0], QStringLiteral("run %1").arg(s.query));
        EXPECT_EQ(SavedCriteria[1], QStringLiteral("read %1").arg(s.query));
    }
    EXPECT_EQ(counts.trackingPasses, 4);
    const std::vector<int> changes(services.screen.changes().begin() + long(pointerChanges), services.screen.changes().end());
    EXPECT_EQ(changes, (std::vector<int>{11, 0, 11, 0, 11, 0, 11, 0}));
    // Restoring leaves the levels as they were.
    EXPECT_EQ(levels(), (std::vector<int>{3, 2, 1, 0, 0, 0}));
}

TEST_F(HistoryTest, NoStepLeavesTheSixLevels)
{
    for (int n = 1; n <= 6; ++n)
        push(n);
    for (int k = 1; k <= 5; ++k)
        stepQueryHistory(+1);
    ASSERT_EQ(HistPos, 5);
    EXPECT_FALSE(prevQuery.isEnabled());
    EXPECT_EQ(queryIn(QStringLiteral("catseltable")), 1);

    // Even when something else turned the button on, a step back from level 5 changes nothing.
    prevQuery.setEnabled(true);
    services.messages.clear();
    clearLog();
    const auto selection = CatalogueSelection;
    stepQueryHistory(+1);
    EXPECT_EQ(HistPos, 5);
    EXPECT_TRUE(statements().empty());
    EXPECT_TRUE(services.messages.texts().isEmpty());
    EXPECT_EQ(CatalogueSelection, selection);
    EXPECT_FALSE(prevQuery.isEnabled());

    // Likewise forward from level 0.
    for (int k = 1; k <= 5; ++k)
        stepQueryHistory(-1);
    ASSERT_EQ(HistPos, 0);
    nextQuery.setEnabled(true);
    clearLog();
    stepQueryHistory(-1);
    EXPECT_EQ(HistPos, 0);
    EXPECT_TRUE(statements().empty());
    EXPECT_FALSE(nextQuery.isEnabled());
}

TEST_F(HistoryTest, StepToALevelWithoutAQueryFindsNoRecords)
{
    push(1);
    push(2);
    stepQueryHistory(+1);
    ASSERT_EQ(HistPos, 1);
    ASSERT_FALSE(prevQuery.isEnabled());
    services.messages.clear();
    stepQueryHistory(+1);  // only reachable when another window turned the button on
    EXPECT_EQ(HistPos, 2);
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("0 Record(s)")});
    EXPECT_FALSE(CatalogueSelection);
    EXPECT_FALSE(prevQuery.isEnabled());
    EXPECT_TRUE(nextQuery.isEnabled());
}

TEST_F(HistoryTest, AStepOverATempSelectionTableReadsItByIdAndAFailedOneBringsItBack)
{
    engine::SqliteConnection &c = engine::DatabaseTestAccess::connection(*CatalogueDb);
    c.exec(QStringLiteral("DROP TABLE main.catseltable"));
    c.exec(QStringLiteral("CREATE TEMP TABLE catseltable (catid TEXT(20) COLLATE NOCASE)"));
    push(1);
    push(2);
    push(3);
    stepQueryHistory(+1);
    ASSERT_TRUE(CatalogueSelection);
    EXPECT_TRUE(CatalogueSelection->readsRowsFromTable());
    EXPECT_EQ(CatalogueSelection->RecordCount(), 2);

    // Level 2 cannot be read: catseltable and the shown selection stay level 1's.
    CatalogueSelection->MoveNext();
    c.exec(QStringLiteral("ALTER TABLE two_prevtable RENAME TO gone"));
    EXPECT_THROW(stepQueryHistory(+1), engine::EngineError);
    EXPECT_EQ(queryIn(QStringLiteral("catseltable")), 2);
    ASSERT_TRUE(CatalogueSelection);
    EXPECT_TRUE(CatalogueSelection->readsRowsFromTable());
    EXPECT_EQ(CatalogueSelection->AbsolutePosition(), 1);
    EXPECT_EQ(CatalogueSelection->value(QStringLiteral("catid")).toString(), QStringLiteral("q2-2"));
}

TEST_F(HistoryTest, ResetSelectionClearsTheSelectionButKeepsTheHistory)
{
    push(1);
    push(2);
    ViewedFeatures = map::FeatureSet::create(features, {2});
    CatalogueDb->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (3)"));
    stepQueryHistory(+1);
    korvis::test::MapDrawCounts counts(map);
    clearLog();

    ResetSelection();

    EXPECT_EQ(statements(), (std::vector<QString>{QStringLiteral("DELETE * FROM catseltable"),
                                                  QStringLiteral("DELETE * FROM g_seltable")}));
    EXPECT_FALSE(PickedFeatures);
    EXPECT_TRUE(PickedShape.isNull());
    EXPECT_FALSE(ResultFeatures);
    EXPECT_FALSE(ViewedFeatures);
    EXPECT_FALSE(CatalogueSelection);
    EXPECT_EQ(queryIn(QStringLiteral("catseltable")), 0);
    EXPECT_EQ(queryIn(QStringLiteral("g_seltable")), 0);
    EXPECT_EQ(counts.trackingPasses, 1);

    EXPECT_EQ(levels(), (std::vector<int>{2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(HistPos, 1);
    EXPECT_EQ(HistCount, 1);
    EXPECT_FALSE(prevQuery.isEnabled());
    EXPECT_TRUE(nextQuery.isEnabled());
    EXPECT_EQ(SelectionTarget, QStringLiteral("Catalogue"));
    EXPECT_EQ(SavedCriteria[1], QStringLiteral("read 1"));
}

} // namespace
