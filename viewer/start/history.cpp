#include "history.h"

#include "general.h"

#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/recordset.h"
#include "platform/engine/transaction.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>

namespace korvis::viewer {

namespace {

constexpr int kTopLevel = kHistoryLevels - 1;

const std::array<QString, kHistoryLevels> kLevelWords{
    QStringLiteral("zero"), QStringLiteral("one"),  QStringLiteral("two"),
    QStringLiteral("three"), QStringLiteral("four"), QStringLiteral("five"),
};

struct SelectionControls
{
    QPointer<map::MapControl> map;
    QPointer<QAction> prevQuery;
    QPointer<QAction> nextQuery;
};

SelectionControls &controls()
{
    static SelectionControls instance;
    return instance;
}

void setPrevQueryEnabled(bool enabled)
{
    if (QAction *button = controls().prevQuery)
        button->setEnabled(enabled);
}

void setNextQueryEnabled(bool enabled)
{
    if (QAction *button = controls().nextQuery)
        button->setEnabled(enabled);
}

/// Redraws the selections over the map's cached layers.
void refreshTrackingLayer()
{
    if (map::MapControl *map = controls().map)
        map->TrackingLayer().Refresh(true);
}

/// Whether a freshly opened recordset has rows: the engine counts 1 for a set with rows and 0 for
/// an empty one until the set is moved.
bool holdsRows(const engine::Recordset &records)
{
    return records.RecordCount() == 1;
}

/// Whether a table has a row: reads one row at most, however large the table.
bool tableHoldsRows(engine::Database &db, const QString &table)
{
    return holdsRows(*db.OpenRecordset(QStringLiteral("SELECT TOP 1 * FROM ") + table, engine::dbOpenSnapshot));
}

/// Moves slots 0 .. top - 1 of an array one up and puts the current value into slot 0.
template<typename Array, typename Value>
void shiftUp(Array &levels, int top, const Value &current)
{
    for (int k = top; k >= 1; --k)
        levels[size_t(k)] = levels[size_t(k - 1)];
    levels[0] = current;
}

/// The level whose records catseltable holds as the level lists them (ids and order), as the
/// history's own procedures last wrote it. The claim lasts while neither catseltable nor the
/// level's table has changed since: the engine ends the marks at any change, so whoever writes
/// the selection by other means (a catalogue query, the effect viewer's browser) ends it without
/// knowing of it.
struct ShownLevel
{
    int level = 0;
    const engine::Database *database = nullptr;
    std::shared_ptr<const engine::TableMark> selection;
    std::shared_ptr<const engine::TableMark> levelTable;
};
std::optional<ShownLevel> gShownLevel;

/// Notes that catseltable holds the records a level lists, as just written.
void noteShownLevel(engine::Database &db, int level)
{
    gShownLevel = ShownLevel{level, &db, db.markSessionTable(QStringLiteral("catseltable")),
                             db.markSessionTable(historyTableName(level))};
}

/// The largest row id of a table (its rows are numbered from 1 in the order they were written);
/// 0 for an empty table. One index lookup, however large the table.
qint64 lastRowId(engine::Database &db, const QString &table)
{
    const auto row = db.OpenRecordset(QStringLiteral("SELECT MAX(rowid) AS n FROM ") + table, engine::dbOpenSnapshot);
    return row->EOF_() ? 0 : row->Fields(0).Value().toLongLong();
}

/// The level catseltable holds: the one the history last filled it from, while neither table
/// has changed since.
std::optional<int> shownLevel(const engine::Database &db)
{
    if (!gShownLevel || gShownLevel->database != &db || !gShownLevel->selection->unchanged()
        || !gShownLevel->levelTable->unchanged())
        return std::nullopt;
    return gShownLevel->level;
}

/// Fills the emptied catseltable with the records a level lists, in its order: one join with
/// master by the catalogue id's index, level first.
void fillSelectionFromLevel(engine::Database &db, int level)
{
    const QString table = historyTableName(level);
    db.Execute(QStringLiteral("INSERT INTO catseltable SELECT master.* FROM %1 INNER JOIN master ON master.[ciid] = "
                              "%1.[ciid] ORDER BY %1.rowid")
                   .arg(table));
}

/// The highest level holding a query; all levels below it hold one too. -1 for none.
int highestHeldLevel()
{
    for (int level = kTopLevel; level >= 0; --level) {
        if (historyLevelHoldsQuery(level))
            return level;
    }
    return -1;
}

/// A level 0 that would list no record: the push is undone.
struct NothingToStore
{
};

/**
 * The push's part in the tables: the level tables move up by their names (the table of level
 * `count`, empty or the oldest level when all six are full, comes round to level 0 and is
 * emptied there) and `fill` writes level 0's ids, returning whether they list a record. When
 * they list none the levels are left as they were (and what `fill` wrote is undone). Returns
 * whether level 0 was stored.
 */
bool pushLevelTables(engine::Database &db, int highest, int count, const std::function<bool()> &fill)
{
    try {
        engine::inTransaction(db, [&] {
            if (count >= 1) {
                QStringList round;
                for (int k = 0; k <= count; ++k)
                    round << historyTableName(k);
                db.renameTablesRound(round);
            }
            if (highest >= 0)
                db.Execute(QStringLiteral("DELETE * FROM ") + historyTableName(0));
            if (!fill())
                throw NothingToStore();
        });
    } catch (const NothingToStore &) {
        return false;
    }
    return true;
}

/// The push's part in the globals: the count, the levels' map selections and criteria, and the
/// position at level 0 with its buttons. `stored` is whether level 0 was stored.
void pushLevelGlobals(bool stored, int highest, int count)
{
    HistPos = 0;
    setNextQueryEnabled(false);
    if (HistCount != 0)
        setPrevQueryEnabled(true);
    if (!stored)
        return;
    HistCount = count;
    shiftUp(HistResultFeatures, HistCount, ResultFeatures);
    shiftUp(HistPickedShape, HistCount, PickedShape);
    shiftUp(HistPickedFeatures, HistCount, PickedFeatures);
    shiftUp(HistCriteria[0], HistCount, SavedCriteria[0]);
    shiftUp(HistCriteria[1], HistCount, SavedCriteria[1]);
    if (highest == 0)
        setPrevQueryEnabled(true);
}

} // namespace

QString historyLevelWord(int level)
{
    return kLevelWords.at(size_t(level));
}

QString historyTableName(int level)
{
    return historyLevelWord(level) + QStringLiteral("_prevtable");
}

QStringList workingTableNames()
{
    QStringList names{QStringLiteral("catseltable"), QStringLiteral("g_seltable"), QStringLiteral("temptable")};
    for (int level = 0; level < kHistoryLevels; ++level)
        names << historyTableName(level);
    return names;
}

void freeEmptiedWorkingTablesWhenIdle()
{
    // Not at once: the browser the search opens is to be on the screen first (its window is
    // shown and painted within the event loop's first rounds), and the freeing, tens of
    // milliseconds per million rows, then falls in the time the user reads it.
    constexpr int kAfterTheBrowserMs = 250;
    QTimer::singleShot(kAfterTheBrowserMs, [] {
        try {
            if (CatalogueDb && CatalogueDb->isOpen())
                CatalogueDb->dropSessionTrash();
        } catch (const engine::EngineError &) {
            // Left for the next transaction, which frees them before it begins.
        }
    });
}

bool historyLevelHoldsQuery(int level)
{
    return CatalogueDb && tableHoldsRows(*CatalogueDb, historyTableName(level));
}

void makeHistoryLevelTable(engine::Database &db, int level)
{
    const QString name = historyTableName(level);
    for (const QString &stored : db.TableDefs().names()) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0) {
            db.TableDefs().Delete(stored);
            break;
        }
    }
    db.Execute(QStringLiteral("SELECT [ciid] INTO %1 FROM master WHERE [ciid] = '0'").arg(name));
    db.Execute(QStringLiteral("DELETE * FROM %1").arg(name));
}

SetAsideSelection::SetAsideSelection(std::shared_ptr<engine::Recordset> &selection, Rows rows)
{
    if (selection && selection->isOpen() && selection->readsRowsFromTable())
        mPlace = selection->place();
    else
        mKept = selection;
    if (rows != Rows::Freed || !CatalogueDb)
        return;
    engine::Database &db = *CatalogueDb;
    try {
        const std::optional<int> level = shownLevel(db);
        if (!level || db.transactionDepth() > 0)
            return;
        // Let go first: a recordset still reading catseltable by row id would read every row
        // before the delete.
        selection = nullptr;
        db.Execute(QStringLiteral("DELETE * FROM catseltable"));
        mFreedLevel = level;
    } catch (const engine::EngineError &) {
        // The rows stay; the rewrite's transaction keeps them until it is over.
    }
}

std::shared_ptr<engine::Recordset> SetAsideSelection::back() const
{
    if (mFreedLevel) {
        try {
            engine::Database &db = *CatalogueDb;
            engine::inTransaction(db, [&] {
                db.Execute(QStringLiteral("DELETE * FROM catseltable"));
                fillSelectionFromLevel(db, *mFreedLevel);
            });
            noteShownLevel(db, *mFreedLevel);
        } catch (const engine::EngineError &) {
            // Called on a failure's way out: that failure is the one reported; the selection is
            // then empty.
            return nullptr;
        }
    }
    if (!mPlace)
        return mKept;
    try {
        return engine::Recordset::reopen(*mPlace);
    } catch (const engine::EngineError &) {
        // Called on a failure's way out: that failure is the one reported.
        return nullptr;
    }
}

void withSelectionSetAside(const std::function<void()> &rewrite, SetAsideSelection::Rows rows)
{
    const SetAsideSelection previous(CatalogueSelection, rows);
    CatalogueSelection = nullptr;
    try {
        rewrite();
    } catch (...) {
        CatalogueSelection = previous.back();
        throw;
    }
}

void setSelectionControls(map::MapControl *map, QAction *prevQuery, QAction *nextQuery)
{
    controls() = {map, prevQuery, nextQuery};
}

void ResetSelection()
{
    PickedFeatures = nullptr;
    PickedShape = map::Shape();
    ResultFeatures = nullptr;
    ViewedFeatures = nullptr;
    CatalogueSelection = nullptr;
    if (CatalogueDb) {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM g_seltable"));
    }
    refreshTrackingLayer();
}

void PushQueryHistory()
{
    if (!CatalogueSelection || !CatalogueDb)
        return;
    engine::Database &db = *CatalogueDb;
    // A search that found nothing still returns the user to the newest level, but is not kept.
    if (!tableHoldsRows(db, QStringLiteral("catseltable"))) {
        pushLevelGlobals(false, -1, 0);
        return;
    }
    const int highest = highestHeldLevel();
    const int count = std::min(highest + 1, kTopLevel);
    // Only the ids of the new selection are written; no level is copied into another.
    const bool stored = pushLevelTables(db, highest, count, [&] {
        db.Execute(QStringLiteral("INSERT INTO ") + historyTableName(0) + QStringLiteral(" SELECT [ciid] FROM catseltable"));
        return true;
    });
    pushLevelGlobals(stored, highest, count);
    if (stored)
        noteShownLevel(db, 0);
}

bool selectIntoQueryHistory(const QString &ids)
{
    engine::Database &db = *CatalogueDb;
    const int highest = highestHeldLevel();
    const int count = std::min(highest + 1, kTopLevel);
    bool stored = false;
    engine::inTransaction(db, [&] {
        if (tableHoldsRows(db, QStringLiteral("catseltable")))
            db.Execute(QStringLiteral("DELETE * FROM catseltable"));
        stored = pushLevelTables(db, highest, count, [&] {
            const QString level = historyTableName(0);
            db.Execute(QStringLiteral("INSERT INTO ") + level + QStringLiteral(" ") + ids);
            const qint64 listed = lastRowId(db, level);
            if (listed == 0)
                return false;
            fillSelectionFromLevel(db, 0);
            const qint64 found = lastRowId(db, QStringLiteral("catseltable"));
            if (found == 0)
                return false;
            if (found != listed) {
                // Ids without a record of their own are left out of the level too, so that it
                // lists exactly the selection.
                db.Execute(QStringLiteral("DELETE * FROM ") + level);
                db.Execute(QStringLiteral("INSERT INTO ") + level + QStringLiteral(" SELECT [ciid] FROM catseltable"));
            }
            return true;
        });
    });
    pushLevelGlobals(stored, highest, count);
    if (stored)
        noteShownLevel(db, 0);
    return stored;
}

void stepQueryHistory(int step)
{
    const int target = HistPos + step;
    if (step == 0 || target < 0 || target > kTopLevel || !CatalogueDb) {
        // No level lies that way: the button that offered the step should not have been on.
        if (step > 0)
            setPrevQueryEnabled(false);
        else if (step < 0)
            setNextQueryEnabled(false);
        return;
    }

    ui::Screen &screen = ui::screen();
    const int pointer = screen.MousePointer();
    screen.setMousePointer(ui::Pointer::Hourglass);

    // The target level is shown first; the position and what belongs to it follow only then, so
    // a step that fails leaves the window on the level it was on.
    engine::Database &db = *CatalogueDb;
    std::shared_ptr<engine::Recordset> shown;
    {
        const SetAsideSelection previous(CatalogueSelection, SetAsideSelection::Rows::Freed);
        CatalogueSelection = nullptr;
        try {
            engine::inTransaction(db, [&] {
                if (!previous.freed())
                    db.Execute(QStringLiteral("DELETE * FROM catseltable"));
                fillSelectionFromLevel(db, target);
            });
            shown = db.OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
        } catch (...) {
            CatalogueSelection = previous.back();
            screen.setMousePointer(pointer);
            throw;
        }
    }
    noteShownLevel(db, target);

    HistPos = target;
    ResultFeatures = HistResultFeatures[size_t(HistPos)];
    PickedShape = HistPickedShape[size_t(HistPos)];
    PickedFeatures = HistPickedFeatures[size_t(HistPos)];
    SavedCriteria[0] = HistCriteria[0][size_t(HistPos)];
    SavedCriteria[1] = HistCriteria[1][size_t(HistPos)];
    CatalogueSelection = shown;

    refreshTrackingLayer();

    setPrevQueryEnabled(false);
    setNextQueryEnabled(false);
    updateHistoryButtons();
    screen.setMousePointer(ui::Pointer::Default);

    if (!holdsRows(*CatalogueSelection)) {
        ui::msgBox(QStringLiteral("0 Record(s)"));
        CatalogueSelection = nullptr;
        return;
    }
    CatalogueSelection->MoveLast();
    const int count = CatalogueSelection->RecordCount();
    ui::msgBox(QString::number(count) + QStringLiteral(" Record(s)"));
    CatalogueSelection->MoveFirst();
    CurrentRecord = 1;
    SelectionTarget = QStringLiteral("Catalogue");
}

void updateHistoryButtons()
{
    setNextQueryEnabled(HistPos >= 1);
    setPrevQueryEnabled(HistPos < HistCount && HistPos < kTopLevel);
}

} // namespace korvis::viewer
