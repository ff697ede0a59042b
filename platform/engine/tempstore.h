#pragma once

// The connection's temporary store, kept by the wrapped file system (writefault.h) rather than
// SQLite: a file without a name in the temporary folder, which no other connection reaches and
// which goes with the connection. Internal to the engine.

#include "writefaultfile.h"

namespace korvis::engine {

/// What the wrapper keeps of an open store, in the space of the real file.
struct TempStore
{
    int fd;
};

/// The folder SQLite keeps its nameless files in, chosen as SQLite does; the text stays valid for
/// the process (a changed TMPDIR adds one).
const char *temporaryFolder();
/// Opens the store in the folder `wrapper` names (temporaryFolder()) and gives the wrapper the
/// store's methods; an SQLite result code, a failure recorded for the thread.
int openTempStore(RecordingFile *wrapper, int flags, int *outFlags);

} // namespace korvis::engine
