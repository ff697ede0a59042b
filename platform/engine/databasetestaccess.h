#pragma once

#include "database.h"

namespace korvis::engine {

class SqliteConnection;

/// For tests only: the SQLite connection under a Database, which the programs never reach. Tests
/// use it to look at the file beneath the engine (integrity checks, the statement cache, values
/// as SQLite stores them) and to set up fixtures with SQL the dialect does not have.
struct DatabaseTestAccess
{
    static SqliteConnection &connection(const Database &database) { return database.connection(); }
};

} // namespace korvis::engine
