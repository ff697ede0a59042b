#pragma once

#include <QString>

#include <optional>

namespace korvis::engine {

/// A write, sync or size change of a file under SQLite that failed on this thread.
struct WriteFault
{
    /// The database file the failed file belongs to (its journal or super-journal names the
    /// database beside it), as SQLite named it: a full path.
    QString database;
    /// The system's error number of the failure, 0 when the system reported a short write (the
    /// disk filled during the write).
    int systemError = 0;
    /// A nameless file of SQLite's own (a connection's temporary store, its journal, sorting
    /// space): `database` is then the temporary folder it lives in.
    bool temporary = false;

    /// The reason in words: "the disk is full", "the file-size limit is reached", ….
    QString reason() const;
};

/// Wraps SQLite's default file system once per process so that every failed write of a database,
/// journal or super-journal is recorded for the thread that made it. SQLite itself only says
/// "disk I/O error" or "database or disk is full" for a connection with two files attached, not
/// which of them could not grow.
void recordWriteFaults();

/// Forgets the thread's recorded fault (before a statement runs, so an old one is never blamed).
void forgetWriteFault();
/// The thread's last recorded fault, forgotten once taken.
std::optional<WriteFault> takeWriteFault();

/// For tests: every later write to `file` (a database or journal, by the full path SQLite gives
/// it; the temporary folder for the temporary store) fails as on a full disk, until called again
/// with an empty name.
void failWritesForTesting(const QString &file);

/// The database file a journal or super-journal of SQLite belongs to ("x.mdb-journal",
/// "x.mdb-mj0A1B2C9D3" → "x.mdb"); any other name is returned as it is.
QString databaseOfJournal(const QString &file);

} // namespace korvis::engine
