#pragma once

#include <QString>

namespace korvis::engine {

/// Removes the super-journals beside `database` that no journal needs any longer.
///
/// A commit over two files writes a super-journal beside the connection's file ("x.mdb-mj…",
/// listing the journals of the files in the commit) and deletes it once both files hold the
/// commit. A program ended between its writing and the journals' naming it leaves it behind, and
/// SQLite never looks at it again. One is removed when none of the journals it lists exists: a
/// journal still there may be hot and need it to be rolled back, or belong to a commit under way.
/// A super-journal younger than a few seconds is left alone (a commit under way that changed no
/// page has no journal yet), and one is removed only while SQLite's exclusive lock of every
/// database it lists is held (taken without waiting): another program rolling back one of those
/// journals, or committing, holds that lock and may still read the super-journal. Nothing is read
/// beyond a small bound; a file that cannot be removed, or whose databases are in use, stays, to
/// be tried at the next opening.
void removeOrphanedSuperJournals(const QString &database);

} // namespace korvis::engine
