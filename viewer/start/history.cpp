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

SetAsideSelection::SetAsideSelection(const std::shared_ptr<engine::Recordset> &selection)
{
    if (selection && selection->isOpen() && selection->readsRowsFromTable())
        mPlace = selection->place();
    else
        mKept = selection;
}

std::shared_ptr<engine::Recordset> SetAsideSelection::back() const
{
    if (!mPlace)
        return mKept;
    try {
        return engine::Recordset::reopen(*mPlace);
    } catch (const engine::EngineError &) {
        // Called on a failure's way out: that failure is the one reported.
        return nullptr;
    }
}

void withSelectionSetAside(const std::function<void()> &rewrite)
{
    const SetAsideSelection previous(CatalogueSelection);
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
    const bool selected = tableHoldsRows(db, QStringLiteral("catseltable"));
    HistPos = 0;
    setNextQueryEnabled(false);
    if (HistCount != 0)
        setPrevQueryEnabled(true);
    // A search that found nothing still returns the user to the newest level, but is not kept.
    if (!selected)
        return;

    // The highest level holding a query; all levels below it hold one too.
    int highest = -1;
    for (int level = kTopLevel; level >= 0; --level) {
        if (historyLevelHoldsQuery(level)) {
            highest = level;
            break;
        }
    }
    const int count = std::min(highest + 1, kTopLevel);

    // The level tables move up by their names: the table of level `count` (empty, or the oldest
    // level when all six are full) comes round to level 0 and is emptied there. No row is copied
    // but the new selection's.
    engine::inTransaction(db, [&] {
        if (count >= 1) {
            QStringList round;
            for (int k = 0; k <= count; ++k)
                round << historyTableName(k);
            db.renameTablesRound(round);
        }
        if (highest >= 0)
            db.Execute(QStringLiteral("DELETE * FROM ") + historyTableName(0));
        db.Execute(QStringLiteral("INSERT INTO ") + historyTableName(0) + QStringLiteral(" SELECT * FROM catseltable"));
    });

    HistCount = count;
    shiftUp(HistResultFeatures, HistCount, ResultFeatures);
    shiftUp(HistPickedShape, HistCount, PickedShape);
    shiftUp(HistPickedFeatures, HistCount, PickedFeatures);
    shiftUp(HistCriteria[0], HistCount, SavedCriteria[0]);
    shiftUp(HistCriteria[1], HistCount, SavedCriteria[1]);

    if (highest == 0)
        setPrevQueryEnabled(true);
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

    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    HistPos = target;
    const QString word = historyLevelWord(HistPos);

    ResultFeatures = HistResultFeatures[size_t(HistPos)];
    PickedShape = HistPickedShape[size_t(HistPos)];
    PickedFeatures = HistPickedFeatures[size_t(HistPos)];
    SavedCriteria[0] = HistCriteria[0][size_t(HistPos)];
    SavedCriteria[1] = HistCriteria[1][size_t(HistPos)];

    engine::Database &db = *CatalogueDb;
    withSelectionSetAside([&] {
        engine::inTransaction(db, [&] {
            db.Execute(QStringLiteral("DELETE * FROM catseltable"));
            db.Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM ") + word + QStringLiteral("_prevtable"));
        });
    });
    CatalogueSelection = db.OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));

    refreshTrackingLayer();

    setPrevQueryEnabled(false);
    setNextQueryEnabled(false);
    updateHistoryButtons();
    ui::screen().setMousePointer(ui::Pointer::Default);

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
