#pragma once

// The current selection and the six-level query history of the catalogue (module General).
//
// Level k of the history is the table <word>_prevtable ("zero" to "five") together with slot k of
// HistResultFeatures, HistPickedShape, HistPickedFeatures and column k of HistCriteria; level 0 is
// the newest. A level's table lists the catalogue ids (`ciid`) of its records in their order (its
// row ids), not the records: showing it again joins them with `master` into catseltable. A level
// holds a query when its table has rows. A push moves the level tables up by renaming them round,
// so each name always holds its level's ids.

#include "platform/engine/recordset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace korvis::map {
class MapControl;
}

namespace korvis::viewer {

/**
 * The catalogue selection set aside while catseltable is rewritten in a transaction, to come back
 * if the transaction is undone. A selection that holds its own rows is kept as it is; one that
 * still reads its rows from its table is let go (so the rewrite need not read them all first) and
 * only its place is kept: after the undo the table holds the same rows, and `back` opens the
 * selection again there. The caller lets go of CatalogueSelection itself before the rewrite.
 *
 * A rewrite that replaces all of catseltable without reading it (a place search, a history step)
 * sets it aside with `Rows::Freed`: when catseltable holds exactly a history level's records, its
 * rows are deleted at once, outside the transaction, so the rewrite fills the pages they held and
 * the store never holds the old and the new selection side by side; `back` then fills catseltable
 * from that level again. Otherwise the rows stay until the rewrite's transaction is over.
 */
class SetAsideSelection
{
public:
    enum class Rows { Kept, Freed };
    /// With `Rows::Freed`, \a selection is let go here (it is CatalogueSelection, reset to none).
    explicit SetAsideSelection(std::shared_ptr<engine::Recordset> &selection, Rows rows = Rows::Kept);
    /// The selection as it was; none when it cannot be opened again. Freed rows are filled from
    /// their level first.
    std::shared_ptr<engine::Recordset> back() const;
    /// Whether the rows were deleted here, to come back from a level.
    bool freed() const { return mFreedLevel.has_value(); }

private:
    std::shared_ptr<engine::Recordset> mKept;
    std::optional<engine::Recordset::Place> mPlace;
    std::optional<int> mFreedLevel;  // the level its deleted rows come back from
};

/// Runs `rewrite`, which rewrites catseltable in one transaction, with CatalogueSelection set aside
/// meanwhile: it is let go before, and comes back when `rewrite` throws (the exception goes on).
/// `Rows::Freed` for a rewrite that replaces every row without reading them (see SetAsideSelection).
void withSelectionSetAside(const std::function<void()> &rewrite,
                           SetAsideSelection::Rows rows = SetAsideSelection::Rows::Kept);

/// The English word of a history level: "zero" to "five".
QString historyLevelWord(int level);
/// The table of a history level: "zero_prevtable" to "five_prevtable".
QString historyTableName(int level);
/// The viewer's working tables: the selection, the map selection, the filter's table and the
/// history levels. They are the session's own and are remade at each start.
QStringList workingTableNames();
/// Frees the pages of the working tables the last search emptied a moment later, while the
/// browser that search opened is read, so neither the browser nor the next search waits for it,
/// and the next search does not reuse them in the same transaction.
void freeEmptiedWorkingTablesWhenIdle();
/// Whether a history level holds a query (its table has a row); reads one row at most. False
/// without a catalogue.
bool historyLevelHoldsQuery(int level);
/// Makes a history level's table as the start does: `ciid` of `master` (its type and case rule),
/// without rows; a table of that name is replaced.
void makeHistoryLevelTable(engine::Database &db, int level);

/**
 * The main window's controls that the selection procedures work on: the map whose tracking layer
 * shows the selections, and the toolbar buttons "PrevQuery" and "NextQuery". The main window
 * registers them when it is built; they are held weakly, so a closed window leaves none behind.
 * Without them the procedures still change the globals and the tables.
 */
void setSelectionControls(map::MapControl *map, QAction *prevQuery, QAction *nextQuery);

/// Empties the current selection: the map selections and CatalogueSelection become nothing,
/// catseltable and g_seltable are emptied, and the tracking layer is redrawn. The history, its
/// position and its buttons are left as they are.
void ResetSelection();

/**
 * Stores the current catalogue selection (the ids of catseltable's records in its order, with the
 * map selections and criteria of this moment) as the newest history level, moving every older
 * level one up; the oldest of six is dropped. Returns the position to level 0 in any case; an
 * empty selection is not stored. Does nothing without a CatalogueSelection.
 */
void PushQueryHistory();

/**
 * A search's result into the history and the selection at once, in one transaction: the ids that
 * \a ids selects (a SELECT of one column of catalogue ids, in the order wanted) become the newest
 * history level as PushQueryHistory stores one, and catseltable is filled from them with the
 * records of master: the selection's rows are written once, never copied into the level. An id
 * that names no record is left out of both. With no record, catseltable is emptied and the
 * history is left as it was (the position returns to level 0 as in PushQueryHistory). Returns
 * whether a level was stored. CatalogueSelection is not opened.
 */
bool selectIntoQueryHistory(const QString &ids);

/**
 * Restores the next older (\a step +1) or next newer (\a step -1) history level into catseltable,
 * CatalogueSelection and the map selections, redraws the tracking layer, sets the two buttons and
 * reports the number of records. A step that would leave the levels 0 to 5 (back from level 5,
 * forward from level 0) does nothing but take away the button that offered it. The position, the
 * map selections and the criteria move to the level only once catseltable holds it: a step that
 * fails (its error goes on to the caller) leaves them, the selection, the buttons and the pointer
 * as they were. The body of frmSpatial's ShowPrevQuery and ShowNextQuery.
 */
void stepQueryHistory(int step);

/// Sets the two history buttons from the position: "PrevQuery" while an older level holds a
/// query, "NextQuery" while a newer one exists.
void updateHistoryButtons();

} // namespace korvis::viewer
