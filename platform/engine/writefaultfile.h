#pragma once

// The file of the wrapped file system (writefault.h) and what its parts share; internal to the engine.

#include <sqlite3.h>

namespace korvis::engine {

/// A file opened through the wrapper: our header, then the real file's own structure.
struct RecordingFile
{
    sqlite3_file base;
    sqlite3_file *real;
    const char *name; // SQLite keeps the name valid until the file is closed
    bool temporary;   // a nameless file of SQLite's own; `name` is then its folder
};

/// The real file inside a wrapper.
sqlite3_file *realOf(sqlite3_file *file);
/// Whether writes to the file of that name fail for a test (failWritesForTesting).
bool failsForTesting(const char *name);
/// A short write is reported as a full disk; under a file-size limit it is the limit that was met.
int shortWriteCause(sqlite3_int64 end);
/// Records a failure of the file for the thread (see takeWriteFault) and gives back `rc`.
int record(sqlite3_file *file, int rc, int systemError);

} // namespace korvis::engine
