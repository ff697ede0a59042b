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
#include "tests/common/scopedenv.h"
#include "platform/engine/transaction.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

const QString SelectSelection = QStringLiteral("SELECT * FROM catseltable");
const QString InsertZeroFromSelection = QStringLiteral("INSERT INTO zero_prevtable SELECT [ciid] FROM catseltable");

/// The title the fixture's catalogue gives a record.
QString titleOf(const QString &id)
{
    return QStringLiteral("title of ") + id;
}

/**
 * A catalogue with a small `master` (catalogue id, title), the selection table of its columns,
 * g_seltable and the six history levels as the start makes them, the main window's map and
 * history buttons, and recorded services. Query n of a test has n records "q<n>-1" .. "q<n>-<n>",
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
        // The working tables are the session's own, as the start makes them.
        CatalogueDb->setSessionTables(workingTableNames());
        CatalogueDb->Execute(QStringLiteral("CREATE TABLE master (ciid TEXT(20), titl TEXT(60))"));
        CatalogueDb->Execute(QStringLiteral("CREATE UNIQUE INDEX CitIndex ON master (ciid)"));
        CatalogueDb->Execute(QStringLiteral("SELECT * INTO catseltable FROM master WHERE [ciid] = '0'"));
        CatalogueDb->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid LONG)"));
        for (int k = 0; k < kHistoryLevels; ++k)
            makeHistoryLevelTable(*CatalogueDb, k);
        features = test::writeShapes(QStringLiteral("pts"), 21,
                                     {test::pointFeature(1, 1), test::pointFeature(2, 2), test::pointFeature(3, 3)});
        prevQuery.setEnabled(false);
        nextQuery.setEnabled(false);
        setSelectionControls(&map, &prevQuery, &nextQuery);
        mRecords.clear();
    }

    void TearDown() override
    {
        setSelectionControls(nullptr, nullptr, nullptr);
        resetGlobals();
    }

    /// Adds the record of a catalogue id to master once.
    void record(const QString &id)
    {
        if (mRecords.contains(id))
            return;
        mRecords.insert(id);
        CatalogueDb->Execute(QStringLiteral("INSERT INTO master (ciid, titl) VALUES ('%1', '%2')").arg(id, titleOf(id)));
    }

    /// Makes the records of `ids` the selection in that order, as a catalogue query does just before
    /// it pushes.
    void selectRecords(const QStringList &ids)
    {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        for (const QString &id : ids) {
            record(id);
            CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM master WHERE ciid = '%1'").arg(id));
        }
        CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
    }

    /// The map selections and criteria of query n.
    void setQueryState(int n)
    {
        ResultFeatures = map::FeatureSet::create(features, {0});
        PickedFeatures = map::FeatureSet::create(features, {1, 2});
        PickedShape = map::Shape(map::Point(n, n));
        SavedCriteria = {QStringLiteral("run %1").arg(n), QStringLiteral("read %1").arg(n)};
        results[n] = ResultFeatures;
    }

    static QStringList idsOfQuery(int n)
    {
        QStringList ids;
        for (int row = 1; row <= n; ++row)
            ids << QStringLiteral("q%1-%2").arg(n).arg(row);
        return ids;
    }

    /// Makes query n the current selection, as a search does just before it pushes.
    void select(int n)
    {
        selectRecords(idsOfQuery(n));
        setQueryState(n);
    }

    void push(int n)
    {
        select(n);
        PushQueryHistory();
    }

    /// The catalogue ids a table holds, in its order.
    QStringList idsIn(const QString &table)
    {
        QStringList ids;
        auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT ciid FROM ") + table, engine::dbOpenSnapshot);
        for (; !rows->EOF_(); rows->MoveNext())
            ids << rows->value(QStringLiteral("ciid")).toString();
        return ids;
    }

    /// The number of the query a table holds (from its rows' ids), 0 for an empty table.
    int queryIn(const QString &table)
    {
        const QStringList ids = idsIn(table);
        if (ids.isEmpty())
            return 0;
        const QString &id = ids.last();
        const int query = id.mid(1, id.indexOf(u'-') - 1).toInt();
        EXPECT_EQ(ids, idsOfQuery(query)) << table.toStdString();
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
    QSet<QString> mRecords;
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

TEST_F(HistoryTest, PreviousAndNextShowEachLevelsRecordsInTheirOrderAfterTenSearches)
{
    // The history as the documents' copying steps leave it, computed on lists: for k from the new
    // count down to 1, level k is emptied when it held a query and takes level k - 1's records;
    // then level 0 takes the selection.
    std::vector<QStringList> copied(kHistoryLevels);
    std::vector<int> searchOf(kHistoryLevels, 0);  // the search each level holds
    const auto copyingPush = [&](const QStringList &rows, int search) {
        if (rows.isEmpty())
            return;
        std::rotate(searchOf.rbegin(), searchOf.rbegin() + 1, searchOf.rend());
        searchOf[0] = search;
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
    const auto expectSameLevels = [&] {
        for (int k = 0; k < kHistoryLevels; ++k)
            EXPECT_EQ(idsIn(historyTableName(k)), copied[size_t(k)]) << "level " << k;
    };
    // The selection shows a level: its ids in the level's order, each row the record itself, and
    // the shown selection reading the same rows.
    const auto expectSelectionShows = [&](const QStringList &ids) {
        EXPECT_EQ(idsIn(QStringLiteral("catseltable")), ids);
        auto rows = CatalogueDb->OpenRecordset(SelectSelection, engine::dbOpenSnapshot);
        for (; !rows->EOF_(); rows->MoveNext())
            EXPECT_EQ(rows->value(QStringLiteral("titl")).toString(), titleOf(rows->value(QStringLiteral("ciid")).toString()));
        QStringList shown;
        if (ids.isEmpty()) {
            EXPECT_FALSE(CatalogueSelection);
            return;
        }
        ASSERT_TRUE(CatalogueSelection);
        for (CatalogueSelection->MoveFirst(); !CatalogueSelection->EOF_(); CatalogueSelection->MoveNext())
            shown << CatalogueSelection->value(QStringLiteral("ciid")).toString();
        CatalogueSelection->MoveFirst();
        EXPECT_EQ(shown, ids);
    };
    // Saved queries name the levels: after every move they read what the level's name holds.
    CatalogueDb->CreateQueryDef(QStringLiteral("levelone"), QStringLiteral("SELECT * FROM one_prevtable"));
    CatalogueDb->CreateQueryDef(QStringLiteral("levelfive"), QStringLiteral("SELECT * FROM five_prevtable"));
    // What a place search finds, in the order it finds it.
    CatalogueDb->Execute(QStringLiteral("CREATE TABLE found (ciid TEXT(20))"));

    // Sizes of the session's results, 0 for a search that found no record; ids in an order neither
    // sorted nor the order the records were made in (s<n>-<r> is made before s<n>-<r+1>, and the
    // records of the 4th search are those of the 2nd again), so an order the tables made up would
    // show. Odd searches are place searches (straight into the history), even ones catalogue
    // queries (the selection first, then pushed).
    const int sizes[] = {3, 7, 0, 1, 5, 2, 4, 6, 0, 3};
    int search = 0;
    for (int size : sizes) {
        ++search;
        SCOPED_TRACE(search);
        const int made = search == 4 ? 2 : search;
        QStringList ids;
        for (int r = 1; r <= size; ++r)
            record(QStringLiteral("s%1-%2").arg(made).arg(r));
        for (int r = 0; r < size; ++r)
            ids << QStringLiteral("s%1-%2").arg(made).arg((r * 3) % size + 1);
        ids.removeDuplicates();
        for (int r = 1; ids.size() < size; ++r)
            if (!ids.contains(QStringLiteral("s%1-%2").arg(made).arg(r)))
                ids << QStringLiteral("s%1-%2").arg(made).arg(r);
        std::reverse(ids.begin(), ids.end());
        setQueryState(search);
        if (search % 2 == 1) {
            // Among them an id that names no record (a reference to a record since deleted): it
            // is in neither the level nor the selection.
            QStringList listed = ids;
            listed.insert(listed.size() / 2, QStringLiteral("gone-%1").arg(search));
            CatalogueDb->Execute(QStringLiteral("DELETE * FROM found"));
            for (const QString &id : listed)
                CatalogueDb->Execute(QStringLiteral("INSERT INTO found (ciid) VALUES ('%1')").arg(id));
            CatalogueSelection = nullptr;
            EXPECT_EQ(selectIntoQueryHistory(QStringLiteral("SELECT ciid FROM found")), size > 0);
            CatalogueSelection = CatalogueDb->OpenRecordset(SelectSelection);
            if (size == 0)
                CatalogueSelection = nullptr;
        } else {
            selectRecords(ids);
            if (size == 0)
                CatalogueSelection = nullptr;
            PushQueryHistory();
        }
        copyingPush(ids, search);
        expectSameLevels();
        expectSelectionShows(ids);
        EXPECT_EQ(idsIn(QStringLiteral("levelone")), copied[1]);
        EXPECT_EQ(idsIn(QStringLiteral("levelfive")), copied[5]);

        // Back as far as the history goes and forward again: each step shows its level's records
        // and leaves the levels as they were.
        if (search == 6 || search == 10) {
            int steps = 0;
            while (prevQuery.isEnabled()) {
                stepQueryHistory(+1);
                ++steps;
                expectSelectionShows(copied[size_t(HistPos)]);
                EXPECT_EQ(ResultFeatures, results[searchOf[size_t(HistPos)]]);
            }
            EXPECT_EQ(steps, HistCount);
            while (nextQuery.isEnabled()) {
                stepQueryHistory(-1);
                expectSelectionShows(copied[size_t(HistPos)]);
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
        // The shown level's rows are freed before the step (that level brings them back should
        // it fail), then the records of the new one are joined in, in its order.
        const QString level = historyTableName(s.histPos);
        EXPECT_EQ(statements(),
                  (std::vector<QString>{QStringLiteral("DELETE * FROM catseltable"),
                                        QStringLiteral("INSERT INTO catseltable SELECT master.* FROM %1 INNER JOIN master "
                                                       "ON master.[ciid] = %1.[ciid] ORDER BY %1.rowid")
                                            .arg(level),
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
    EXPECT_EQ(CatalogueSelection->value(QStringLiteral("ciid")).toString(), QStringLiteral("q2-2"));
}

/// What a history step may change, to compare before and after one.
struct WindowState
{
    int histPos = 0;
    int histCount = 0;
    map::FeatureSetPtr result;
    map::FeatureSetPtr picked;
    double pickedShapeX = 0;
    std::array<QString, 2> criteria;
    // The selection by its rows and place: one read by row id is opened again after a failure.
    QStringList selectionRows;
    int selectionPosition = -1;
    bool prev = false;
    bool next = false;
    int pointer = 0;
    int currentRecord = 0;
    QString target;

    bool operator==(const WindowState &) const = default;
};

void PrintTo(const WindowState &s, std::ostream *os)
{
    *os << "position " << s.histPos << " of " << s.histCount << ", result " << s.result.get() << ", picked "
        << s.picked.get() << ", shape x " << s.pickedShapeX << ", criteria " << s.criteria[0].toStdString() << " / "
        << s.criteria[1].toStdString() << ", selection of " << s.selectionRows.size() << " rows at "
        << s.selectionPosition << ", prev " << s.prev << ", next " << s.next << ", pointer " << s.pointer
        << ", record " << s.currentRecord << ", target " << s.target.toStdString();
}

/// The size of the session's temporary store: the largest file this process has open in `folder`.
qint64 storeSize(const QString &folder)
{
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    qint64 largest = -1;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System)) {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd).constData(), target,
                                          sizeof target);
        struct stat file {};
        if (length > 0 && QByteArray(target, length).startsWith(prefix) && ::fstat(fd.toInt(), &file) == 0)
            largest = std::max<qint64>(largest, file.st_size);
    }
    return largest;
}

// A step whose fill fails for want of room (the store's file may grow no further) changes
// nothing the window shows or keeps: the position, the map selections, the criteria, the
// selection (its rows and its place), the buttons and the pointer stay as they were; the same
// step succeeds once there is room.
TEST_F(HistoryTest, AFailedStepChangesNothing)
{
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const test::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(folder));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const struct Restore
    {
        struct rlimit limit;
        void (*handler)(int);
        ~Restore()
        {
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{original, oldHandler};
    TearDown();
    SetUp(); // the session's store now in that folder
    // Tiny, so the store keeps its pages in its file there.
    engine::DatabaseTestAccess::connection(*CatalogueDb).exec(QStringLiteral("PRAGMA temp.cache_size = 2"));
    // Levels of some thousand records, the oldest twice as large as the one shown, so that the
    // step to it writes well past the store's page cache.
    const auto listOf = [](int n) { return QStringLiteral("b%1-").arg(n); };
    for (int n = 1; n <= 3; ++n) {
        engine::DatabaseTestAccess::connection(*CatalogueDb)
            .exec(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %2) "
                                 "INSERT INTO master SELECT '%1' || i, hex(randomblob(30)) FROM k")
                      .arg(listOf(n))
                      .arg(n == 1 ? 6000 : 3000));
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM master WHERE ciid LIKE '%1*'").arg(listOf(n)));
        CatalogueSelection = CatalogueDb->OpenRecordset(SelectSelection);
        setQueryState(n);
        PushQueryHistory();
    }
    stepQueryHistory(+1);
    const QStringList shown = idsIn(QStringLiteral("catseltable"));
    ASSERT_EQ(shown.size(), 3000);
    ASSERT_TRUE(shown.first().startsWith(listOf(2)));
    CatalogueSelection->Move(1200);
    const auto state = [&] {
        WindowState now;
        now.histPos = HistPos;
        now.histCount = HistCount;
        now.result = ResultFeatures;
        now.picked = PickedFeatures;
        now.pickedShapeX = PickedShape.asPoint()->X();
        now.criteria = SavedCriteria;
        if (CatalogueSelection) {
            now.selectionPosition = CatalogueSelection->AbsolutePosition();
            for (CatalogueSelection->MoveFirst(); !CatalogueSelection->EOF_(); CatalogueSelection->MoveNext())
                now.selectionRows << CatalogueSelection->value(QStringLiteral("ciid")).toString();
            CatalogueSelection->MoveFirst();
            CatalogueSelection->Move(now.selectionPosition);
        }
        now.prev = prevQuery.isEnabled();
        now.next = nextQuery.isEnabled();
        now.pointer = services.screen.MousePointer();
        now.currentRecord = CurrentRecord;
        now.target = SelectionTarget;
        return now;
    };
    for (const int pointer : {ui::Pointer::Default, ui::Pointer::Hourglass}) {
        SCOPED_TRACE(pointer);
        services.screen.setMousePointer(pointer);
        const WindowState before = state();
        std::vector<qsizetype> levelsBefore;
        for (int k = 0; k < kHistoryLevels; ++k)
            levelsBefore.push_back(idsIn(historyTableName(k)).size());
        services.messages.clear();
        const qint64 size = storeSize(folder);
        ASSERT_GT(size, 0);
        struct rlimit full = original;
        full.rlim_cur = rlim_t(size + 64 * 1024);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        EXPECT_THROW(stepQueryHistory(+1), engine::EngineError);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(HistPos, 1);
        EXPECT_EQ(idsIn(QStringLiteral("catseltable")), shown);
        for (int k = 0; k < kHistoryLevels; ++k)
            EXPECT_EQ(idsIn(historyTableName(k)).size(), levelsBefore[size_t(k)]) << k;
        EXPECT_TRUE(services.messages.texts().isEmpty());
    }

    stepQueryHistory(+1);
    EXPECT_EQ(HistPos, 2);
    EXPECT_TRUE(idsIn(QStringLiteral("catseltable")).first().startsWith(listOf(1)));
    EXPECT_EQ(SavedCriteria[0], QStringLiteral("run 1"));
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("6000 Record(s)")});
}

// The history knows a level is shown only while nothing else has written the selection since:
// one rewritten by other means (a catalogue query, the effect viewer's browser), even with as
// many rows as the level, is never taken for the level, so a failed step leaves it as that
// writer left it.
TEST_F(HistoryTest, ASelectionWrittenByOtherMeansIsNeverTakenForALevel)
{
    push(1);
    push(2);
    push(3);
    stepQueryHistory(+1);
    ASSERT_EQ(queryIn(QStringLiteral("catseltable")), 2);
    // As many records as level 1 lists, written without a word to the history.
    CatalogueSelection = nullptr;
    select(4);
    CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable WHERE ciid IN ('q4-3', 'q4-4')"));
    CatalogueSelection = CatalogueDb->OpenRecordset(SelectSelection);
    const QStringList written{QStringLiteral("q4-1"), QStringLiteral("q4-2")};
    ASSERT_EQ(idsIn(QStringLiteral("catseltable")), written);

    // Level 2 cannot be read.
    engine::DatabaseTestAccess::connection(*CatalogueDb).exec(QStringLiteral("ALTER TABLE two_prevtable RENAME TO gone"));
    EXPECT_THROW(stepQueryHistory(+1), engine::EngineError);
    EXPECT_EQ(idsIn(QStringLiteral("catseltable")), written);
    ASSERT_TRUE(CatalogueSelection);
    EXPECT_EQ(CatalogueSelection->value(QStringLiteral("ciid")).toString(), written.first());
    EXPECT_EQ(HistPos, 1);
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
    EXPECT_TRUE(CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM g_seltable"), engine::dbOpenSnapshot)->EOF_());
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
