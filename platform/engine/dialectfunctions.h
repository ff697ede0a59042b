#pragma once

#include <QStringView>

struct sqlite3;

namespace korvis::engine {

/// Registers the dialect's SQL functions on a connection: like(pattern, text) with the wildcards
/// * ? # [set] [!set], case-insensitive, % and _ plain characters. SQLite routes the LIKE operator
/// through this function, so pattern texts run unchanged.
void registerDialectFunctions(sqlite3 *db);

/// The matcher behind like(): whether the whole text matches the pattern.
bool dialectLikeMatch(QStringView text, QStringView pattern);

} // namespace korvis::engine
