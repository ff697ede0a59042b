#pragma once

#include <QString>
#include <QStringList>

namespace korvis::viewer {

/// How a compaction of the catalogue ended.
enum class CompactionOutcome {
    Compacted, ///< the compacted copy replaced the catalogue
    InUse,     ///< another program has the file open: it was left as it was
    Failed,    ///< the copy could not be made, checked or put in place: the file was left as it was
};

struct CompactionResult
{
    CompactionOutcome outcome = CompactionOutcome::Failed;
    /// Why the compaction failed (the engine's or the file system's message); empty otherwise.
    QString reason;
};

/**
 * Tells whether a database file is in use by another program, so that it must not be replaced.
 *
 * Two probes, either of which counts: another process of this machine holds the file open (its
 * open files are listed under /proc/<pid>/fd), or the file is locked (an SQLite lock probe that
 * asks for a write lock without waiting fails). The first finds the update program even while it
 * merely holds the catalogue open; the second finds a writer that the process list cannot see,
 * such as one on another machine sharing the folder.
 */
bool databaseInUse(const QString &path);

/**
 * Compacts the (closed) database `path` without ever leaving its name empty: a stale `target` left
 * by an earlier run is removed first, the engine writes and checks a fresh compacted copy at
 * `target`, the copy must hold the same tables as `expectedTables` (when given), and then the copy
 * replaces the original in one atomic rename. When the file is in use nothing is touched. On any
 * failure the original stays exactly as it was and no copy is left behind.
 */
CompactionResult compactCatalogue(const QString &path, const QString &target, const QStringList &expectedTables = {});

} // namespace korvis::viewer
