#pragma once

#include <QString>

namespace korvis::engine {

/// Removes what a program killed in a commit left beside `database` and SQLite never plays nor
/// removes, so that none of it outlives the next program that opens the file for writing.
///
/// A journal SQLite takes for hot is rolled back by the first reader; what stays is a journal
/// whose header was never finished (empty, or its first bytes still zero: the database was not
/// yet written), which SQLite ignores for ever, and the super-journal of a commit over two files
/// ("x.mdb-mj…", listing the files' journals), which SQLite removes only while rolling back a
/// journal that names it. Both go only under SQLite's exclusive lock of `database`, taken without
/// waiting on a connection of its own: taking it lets SQLite roll back a hot journal first, and
/// while it is held no other program is writing, so a journal still there is one SQLite will
/// never play. A super-journal goes once SQLite's exclusive lock of every database it lists is
/// held too: their journals that are still there are then unplayable as well and go with it
/// (another program rolling one of them back, or committing, holds that lock and may still read
/// the super-journal). One whose list is not yet whole (a commit may be writing it) is left until
/// it is a few seconds old. Nothing is read beyond a small bound; a lock that cannot be had, or a
/// file that cannot be removed, leaves everything for the next opening, and the caller goes on.
void removeJournalLeftovers(const QString &database);

} // namespace korvis::engine
