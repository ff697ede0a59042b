#pragma once

#include <QStringView>

struct sqlite3;

namespace korvis::engine {

/// Registers the dialect's SQL functions on a connection: like(pattern, text) with the wildcards
/// * ? # [set] [!set], case-insensitive, % and _ plain characters. SQLite routes the LIKE operator
/// through this function, so pattern texts run unchanged.
void registerDialectFunctions(sqlite3 *db);

/// Registers the engine's case rule under SQLite's collation name NOCASE, which every text column
/// of our files declares: Unicode case folding (platform/common/casefold.h) in place of SQLite's
/// ASCII-only folding. The name stays, so files of every age read; their indexes are ordered by
/// whichever rule wrote them, see SqliteConnection::rebuildCaseIndexes.
void registerCaseCollation(sqlite3 *db);

/// The matcher behind like(): whether the whole text matches the pattern.
bool dialectLikeMatch(QStringView text, QStringView pattern);

} // namespace korvis::engine
