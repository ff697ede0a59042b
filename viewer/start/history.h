#pragma once

// The current selection and the six-level query history of the catalogue (module General).
//
// Level k of the history is the table <word>_prevtable ("zero" to "five") together with slot k of
// HistResultFeatures, HistPickedShape, HistPickedFeatures and column k of HistCriteria; level 0 is
// the newest. A level holds a query when its table has rows. A push moves the level tables up by
// renaming them round, so each name always holds its level's rows.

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
 */
class SetAsideSelection
{
public:
    explicit SetAsideSelection(const std::shared_ptr<engine::Recordset> &selection);
    /// The selection as it was; none when it cannot be opened again.
    std::shared_ptr<engine::Recordset> back() const;

private:
    std::shared_ptr<engine::Recordset> mKept;
    std::optional<engine::Recordset::Place> mPlace;
};

/// Runs `rewrite`, which rewrites catseltable in one transaction, with CatalogueSelection set aside
/// meanwhile: it is let go before, and comes back when `rewrite` throws (the exception goes on).
void withSelectionSetAside(const std::function<void()> &rewrite);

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
 * Stores the current catalogue selection (catseltable, with the map selections and criteria of
 * this moment) as the newest history level, moving every older level one up; the oldest of six
 * is dropped. Returns the position to level 0 in any case; an empty selection is not stored.
 * Does nothing without a CatalogueSelection.
 */
void PushQueryHistory();

/**
 * Restores the next older (\a step +1) or next newer (\a step -1) history level into catseltable,
 * CatalogueSelection and the map selections, redraws the tracking layer, sets the two buttons and
 * reports the number of records. A step that would leave the levels 0 to 5 (back from level 5,
 * forward from level 0) does nothing but take away the button that offered it. The body of
 * frmSpatial's ShowPrevQuery and ShowNextQuery.
 */
void stepQueryHistory(int step);

/// Sets the two history buttons from the position: "PrevQuery" while an older level holds a
/// query, "NextQuery" while a newer one exists.
void updateHistoryButtons();

} // namespace korvis::viewer
