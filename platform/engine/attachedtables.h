#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace korvis::engine {

/// The engine's table in a file of the Connect and SourceTableName of each attached table stored
/// there (name, connect, source); hidden from TableDefs.
inline const QString kAttachedMeta = QStringLiteral("korvis_meta_attached");

/// Registers the attached-table drivers on a connection. Call once for every connection, before
/// a schema that holds attached tables is used (a table of an unregistered module cannot be read).
///
/// Module `korvis_dbase` — a dBASE table (.dbf) of a folder:
///     CREATE VIRTUAL TABLE shape USING korvis_dbase('.', 'georef')
///   arguments: the folder (relative folders are taken from the current directory at each query) and
///   the table's base name; a name ending in ".dbf" is accepted too, and when no file of the exact
///   name exists a file whose name differs only in letter case is used.
///   The file is read by the platform's one dBASE reader (`platform/data/dbasetable.h`), which the
///   map's data sets use too, so both see the same values.
///   Columns: the file's fields, names as stored, declared as
///     C → TEXT COLLATE NOCASE (trailing blanks trimmed; an all-blank value is Null),
///     N without decimals and at most 18 digits → INTEGER, other N and F → DOUBLE,
///     D → DATE, values as text 'YYYY-MM-DD' (blank, zero or invalid dates are Null),
///     L → BOOLEAN, values 1 (T, t, Y, y) or 0 (F, f, N, n), Null for '?' or blank,
///     any other type → TEXT COLLATE NOCASE with the raw value trimmed.
///   Text is read in the code page a `.cpg` beside the file names, else as UTF-8 when valid,
///   otherwise as Latin-1. More fields than the connection's column limit are refused, naming the
///   file. Deleted records are skipped. The rowid
///   is the record number, counted from 1 as stored (deleted records keep their numbers).
///
/// Module `korvis_text` — a delimited text file of a folder:
///     CREATE VIRTUAL TABLE tempshape USING korvis_text('.', 'tempshape.txt')
///   arguments: the folder and the file name. The first line names the columns (comma-separated,
///   names may be in double quotes); each further line is a row. Lines end with CR LF (a bare LF or
///   CR is accepted as well); blank lines are skipped. Values in double quotes are texts with `""`
///   for a quote; other values are trimmed of blanks and an empty one is Null. A column whose every
///   unquoted non-empty value is a number, and which holds no quoted value, is numeric: INTEGER when
///   every value is a whole number, else DOUBLE; the types are fixed when the table is attached, and a
///   value that is no number in a numeric column comes back as text. Other columns are
///   TEXT COLLATE NOCASE. A missing or
///   duplicate (without regard to case) column name becomes F1, F2, … by position, with a suffix
///   (F2_2) when a column of the header has that name already. A header of more columns than the
///   connection's column limit is refused at once, naming the file.
///   Text is read as UTF-8 (a leading byte-order mark is skipped) when valid, otherwise as Latin-1.
///
/// Both tables are read-only and read their file afresh for every statement run (each cursor loads
/// the file once, at its first filter), so a record written by another program between two queries
/// is seen at once. Equality constraints are answered from a hash of the loaded rows, so a join that
/// probes the table once per row of another table stays O(rows).
///
/// Errors name the file with its full path: a file missing when the table is created fails the
/// CREATE; a file missing or damaged at query time fails the query. When a database that holds such
/// a table is opened while the file is missing or unreadable, the table still connects (so it can
/// be dropped or replaced), but every query of it fails with a message naming the file.
void registerAttachedTableModules(sqlite3 *db);

/// Makes every `.dbf` file of `folder` a table of the connection's temp schema named after the file's
/// base name (`georef.dbf` → `georef`), through the `korvis_dbase` module; this is the database that
/// a "dBASE IV;" connect string over a folder opens. Tables that exist already are left alone, so a
/// second call only adds files that appeared since. registerAttachedTableModules() must have been
/// called on the connection. Returns the names of the tables made; each file that could not be
/// attached adds its error message to `problems` when given.
QStringList attachDbaseFolder(sqlite3 *db, const QString &folder, QStringList *problems = nullptr);

/// Helpers for the CREATE VIRTUAL TABLE statement text: the SQL that attaches `fileName` of `folder`
/// as `tableName` (names and arguments quoted, so any file name is safe).
QString dbaseTableSql(const QString &tableName, const QString &folder, const QString &baseName,
                      const QString &schema = QString());
QString textTableSql(const QString &tableName, const QString &folder, const QString &fileName,
                     const QString &schema = QString());

} // namespace korvis::engine
