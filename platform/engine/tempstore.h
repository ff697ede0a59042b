#pragma once

// The connection's temporary store, kept by the wrapped file system (writefault.h) rather than
// SQLite: an unnamed file in the temporary folder that needs no locks or flushes, whose close runs
// on a thread of its own. Internal to the engine.

#include "writefaultfile.h"

namespace korvis::engine {

/// The connection's temporary store, kept by us (in the space of the real file): a file without
/// a name whose close is left to another thread, as giving back a large file's space to the
/// system takes a while and nothing waits for it.
struct TempStore
{
    int fd;
};

/// The folder SQLite keeps its nameless files in, chosen as SQLite does; the text stays valid for
/// the process (a changed TMPDIR adds one).
const char *temporaryFolder();
/// Opens a connection's temporary store: a file without a name in the temporary folder.
int openTempStore(RecordingFile *wrapper, int flags, int *outFlags);

} // namespace korvis::engine
