#pragma once

// Writing one addition into the catalogue and into the update database together.

#include <QString>

#include <functional>
#include <memory>

namespace korvis::engine {
class Database;
class Recordset;
}

namespace korvis::update {

/// The alias under which the update database's tables are reached from the catalogue while an
/// addition is written ("upd.master").
inline const QString kUpdateAlias = QStringLiteral("upd");

/// Whether the update database may be written at all, and the table too: the database's own flag
/// and a dynaset opened on the table.
bool updateTableUpdatable(const QString &table);
/// Whether a dynaset on the catalogue's table can be written.
bool catalogueTableUpdatable(const QString &table);

/// Runs `work` with the update database attached to the catalogue as "upd", inside one
/// transaction over both files: both receive the rows or neither does. An EngineError from `work`
/// (or from the commit) rolls both back and goes on to the caller; the attachment is always undone.
void writeToBoth(const std::function<void(engine::Database &catalogue)> &work);

/// An updatable recordset over `table` (a catalogue table or an `inUpdate` one) for adding rows,
/// without reading the table's rows.
std::shared_ptr<engine::Recordset> openForAdding(engine::Database &db, const QString &table);

/// The catalogue's table name for the update database's copy of `table`.
inline QString inUpdate(const QString &table) { return kUpdateAlias + QLatin1Char('.') + table; }

} // namespace korvis::update
