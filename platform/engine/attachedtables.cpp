/*
 * Exposes dBASE and delimited-text files to SQLite as read-only virtual tables through one module
 * registered under two names, with the source kind carried on the module's aux pointer. Connecting
 * reads a file's columns and declares them. bestIndex turns the first usable equality constraint
 * into a column lookup. filter loads the file once per cursor and builds a hash index of that
 * column on first use. xNext, xEof, xColumn and xRowid then walk those candidate rows or all rows.
 * attachDbaseFolder makes a temp table for each dBASE file of a folder whose name is not yet
 * taken.
 */
#include "platform/engine/attachedtables.h"

#include "platform/engine/attachedsource.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvis::engine {

using namespace attached;

namespace {

// ---------------------------------------------------------------------------------------------
// Hash keys for equality lookups. Two values that SQLite may find equal must get the same key
// (SQLite checks every candidate again, so values that only share a key do no harm): numbers and
// number-like texts by value, other texts folded for case.

QByteArray numericKey(double value)
{
    // The 'n' prefix keeps numbers apart from folded texts, and 12 significant digits in 'g' form
    // give integer 3 and real 3.0 the same key, "n3".
    return 'n' + QByteArray::number(value, 'g', 12);
}

QByteArray textKey(QByteArrayView utf8)
{
    // A text that reads as a number once trimmed is keyed by its value, so " 42 " and "42.0" both
    // give "n42" and meet integer 42; any other text is case folded whole, untrimmed: "Abc" and
    // "aBC" both give "tabc".
    const QByteArrayView t = trimmed(utf8);
    if (isNumber(t))
        return numericKey(numberCell(t, false).real);
    return 't' + QString::fromUtf8(utf8).toCaseFolded().toUtf8();
}

QByteArray keyOf(const Cell &cell)
{
    switch (cell.type) {
    case Cell::Type::Integer:
        return numericKey(double(cell.integer));
    case Cell::Type::Real:
        return numericKey(cell.real);
    case Cell::Type::Text:
        return textKey(cell.text);
    // Null gets the empty key, which filter treats as matching no row and never stores in an
    // index.
    case Cell::Type::Null:
        break;
    }
    return {};
}

QByteArray keyOf(sqlite3_value *value)
{
    // Keys are built the same way as for a cell, so a value SQLite hands to xFilter meets the rows
    // whose cells carry the same key.
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return numericKey(double(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return numericKey(sqlite3_value_double(value));
    case SQLITE_TEXT:
        return textKey(QByteArrayView(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                      sqlite3_value_bytes(value)));
    default:
        return {}; // Null equals nothing; a blob equals no value these tables hold
    }
}

// ---------------------------------------------------------------------------------------------
// The virtual-table modules

enum class SourceKind { Dbase, Text };
// These have static storage; their addresses are the modules' aux pointers, which connectTable
// reads back to learn the kind.
const SourceKind kDbaseKind = SourceKind::Dbase;
const SourceKind kTextKind = SourceKind::Text;

QString quoteIdentifier(const QString &name)
{
    // Embedded double quotes are doubled: a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString quoteLiteral(const QString &value)
{
    // Embedded single quotes are doubled: O'Neil becomes 'O''Neil', which moduleArgument turns
    // back.
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

/// A module argument as SQLite hands it over (the raw token), without its quotes.
QString moduleArgument(const char *raw)
{
    // SQLite passes each argument as written in the statement, so the quotes that dbaseTableSql
    // and textTableSql put on are taken off here.
    QString text = QString::fromUtf8(raw).trimmed();
    if (text.size() >= 2) {
        const QChar first = text.front();
        const QChar last = text.back();
        if ((first == u'\'' && last == u'\'') || (first == u'"' && last == u'"')) {
            text = text.mid(1, text.size() - 2);
            // Inside quotes, a doubled quote of the same kind stands for one: 'O''Neil' gives
            // O'Neil. Brackets have no such escape.
            text.replace(QString(2, first), QString(first));
        } else if (first == u'[' && last == u']') {
            text = text.mid(1, text.size() - 2);
        }
    }
    return text;
}

// Derives from sqlite3_vtab, so the pointer SQLite hands to each callback can be cast back by
// tableOf; it lives from connectTable to xDisconnect.
struct AttachedTable : sqlite3_vtab
{
    SourceKind kind = SourceKind::Dbase;
    QString folder;
    QString source;
    std::vector<ColumnDef> columns;
    bool unavailable = false; // the file could not be read when the database was opened
    // maxColumns is replaced at connection by the connection's own limit; estimatedRows is handed
    // to the schema readers to fill.
    int maxColumns = 2000;    // the connection's column limit
    double estimatedRows = 1000;

    QString path() const
    {
        // The path is resolved again at every call, so each read finds the file as the folder
        // holds it then, including a name that differs only in letter case.
        return resolveFile(folder, kind == SourceKind::Dbase ? dbaseFileName(source) : source);
    }

    bool readSchema(QString *error)
    {
        return kind == SourceKind::Dbase ? readDbaseSchema(path(), maxColumns, columns, estimatedRows, error)
                                         : readTextSchema(path(), maxColumns, columns, estimatedRows, error);
    }

    bool load(LoadedTable &table, QString *error) const
    {
        return kind == SourceKind::Dbase ? loadDbase(path(), columns, table, error)
                                         : loadText(path(), columns, table, error);
    }

    int fail(const QString &message)
    {
        // The previous message is freed first. SQLite frees zErrMsg with sqlite3_free, so it must
        // come from sqlite3_mprintf, and only the latest message is kept.
        sqlite3_free(zErrMsg);
        zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
        return SQLITE_ERROR;
    }

    /// Why a table that connected without its file cannot be read now.
    QString unavailableMessage() const
    {
        // Reads the columns into a local list and leaves the declared placeholder alone: a file
        // that reads now still cannot serve a table declared with the placeholder column.
        std::vector<ColumnDef> current;
        double rows = 0;
        QString error;
        const bool readable = kind == SourceKind::Dbase
                                  ? readDbaseSchema(path(), maxColumns, current, rows, &error)
                                  : readTextSchema(path(), maxColumns, current, rows, &error);
        if (!readable)
            return error;
        return QStringLiteral("The table over '%1' was opened while the file could not be read; "
                              "open the database again to use it").arg(path());
    }
};

struct AttachedCursor : sqlite3_vtab_cursor
{
    // indexes maps a column number to a hash from key to row positions. candidates points into one
    // of these or at kNoRows, and it stays valid because the map keeps its elements in place and a
    // built index is never changed.
    bool loaded = false;
    LoadedTable table;
    std::unordered_map<int, QHash<QByteArray, std::vector<int>>> indexes;
    const std::vector<int> *candidates = nullptr; // rows of an equality lookup; all rows when null
    std::size_t position = 0;

    // With candidates, position counts through the lookup's list and current maps it to a row of
    // table; without them, position is the row itself.
    std::size_t count() const { return candidates ? candidates->size() : table.rows.size(); }
    std::size_t current() const { return candidates ? std::size_t((*candidates)[position]) : position; }
};

// A shared empty list for lookups that find nothing, so xEof is true at the first check.
const std::vector<int> kNoRows;

AttachedTable *tableOf(sqlite3_vtab *vtab)
{
    return static_cast<AttachedTable *>(vtab);
}

AttachedCursor *cursorOf(sqlite3_vtab_cursor *cursor)
{
    return static_cast<AttachedCursor *>(cursor);
}

// Used by xCreate and xConnect, where no table exists yet to carry the message.
int setError(char **pzErr, const QString &message)
{
    *pzErr = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

/// Runs a callback's body so that no exception crosses SQLite's C frames: memory running out
/// becomes SQLITE_NOMEM, anything else SQLITE_ERROR with its message given to `report`.
template <typename Body, typename Report>
int guarded(Body &&body, Report &&report) noexcept
{
    // Each report runs in its own try, because building the message can throw too; a second
    // failure falls back to SQLITE_NOMEM.
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    } catch (const std::exception &e) {
        try {
            return report(QStringLiteral("The attached table failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            return SQLITE_NOMEM;
        }
    } catch (...) {
        try {
            return report(QStringLiteral("The attached table failed for an unknown reason"));
        } catch (...) {
            return SQLITE_NOMEM;
        }
    }
}

/// `guarded` for a callback of a table or its cursor: the message goes to the table.
template <typename Body>
int guarded(sqlite3_vtab *vtab, Body &&body) noexcept
{
    // The message lands in the table's zErrMsg, where SQLite reads it for the failing callback.
    return guarded(std::forward<Body>(body), [vtab](const QString &message) {
        return static_cast<AttachedTable *>(vtab)->fail(message);
    });
}

/// xCreate and xConnect. Creating needs a readable file; connecting an existing table does not, so
/// a table whose file went away can still be dropped or replaced.
int connectTable(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out,
                 char **pzErr, bool creating)
{
    // aux is the address of kDbaseKind or kTextKind given at registration.
    const auto kind = *static_cast<const SourceKind *>(aux);
    const char *moduleName = kind == SourceKind::Dbase ? "korvis_dbase" : "korvis_text";
    // argv holds the module name, the database name and the table name before the arguments, so
    // the folder and the name together make argc 5.
    if (argc != 5) {
        return setError(pzErr, QStringLiteral("%1 takes two arguments: the folder and the %2")
                                   .arg(QLatin1StringView(moduleName),
                                        kind == SourceKind::Dbase ? QStringLiteral("table name")
                                                                  : QStringLiteral("file name")));
    }
    // Owned here so every early return frees it; SQLite gets it only once the columns are
    // declared.
    auto table = std::make_unique<AttachedTable>();
    table->kind = kind;
    table->folder = moduleArgument(argv[3]);
    table->source = moduleArgument(argv[4]);
    // A negative new value reads the current limit without changing it.
    table->maxColumns = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
    if (table->source.isEmpty())
        return setError(pzErr, QStringLiteral("%1: the table name is empty").arg(QLatin1StringView(moduleName)));

    QString error;
    if (!table->readSchema(&error)) {
        if (creating)
            return setError(pzErr, error);
        // One placeholder column lets the table be declared, and so dropped or replaced; bestIndex
        // and filter refuse to read it.
        table->unavailable = true;
        table->columns = {{QStringLiteral("unavailable"), kTextType}};
    }

    QStringList definitions;
    for (const ColumnDef &column : table->columns)
        definitions << quoteIdentifier(column.name) + u' ' + column.declaredType;
    // SQLite ignores the table name given to sqlite3_declare_vtab; only the columns and their
    // declared types count.
    const QByteArray schema = QStringLiteral("CREATE TABLE x(%1)").arg(definitions.join(QStringLiteral(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        return setError(pzErr, QStringLiteral("The columns of '%1' cannot be declared: %2")
                                   .arg(table->path(), QString::fromUtf8(sqlite3_errmsg(db))));
    }
    *out = table.release();
    return SQLITE_OK;
}

int xCreate(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **pzErr)
{
    return guarded([&] { return connectTable(db, aux, argc, argv, out, pzErr, true); },
                   [pzErr](const QString &message) { return setError(pzErr, message); });
}

int xConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **pzErr)
{
    return guarded([&] { return connectTable(db, aux, argc, argv, out, pzErr, false); },
                   [pzErr](const QString &message) { return setError(pzErr, message); });
}

int xDisconnect(sqlite3_vtab *vtab)
{
    // Also serves as xDestroy: dropping the table frees the same object and touches no file.
    sqlite3_free(vtab->zErrMsg);
    delete tableOf(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    // Takes the first usable equality on a real column (iColumn -1 is the rowid) and stores its
    // column plus one in idxNum, so 0 means a full scan. With 1000 estimated rows, a lookup is put
    // at 10 rows and cost 20, against 1100 for the scan. The floor of one row keeps a lookup the
    // cheaper choice even for an empty file.
    AttachedTable *table = tableOf(vtab);
    if (table->unavailable)
        return table->fail(table->unavailableMessage());
    const double rows = std::max(table->estimatedRows, 1.0);
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (constraint.usable && constraint.op == SQLITE_INDEX_CONSTRAINT_EQ && constraint.iColumn >= 0) {
            // SQLite checks the constraint again (omit stays 0): the lookup only narrows the rows.
            info->aConstraintUsage[i].argvIndex = 1;
            info->idxNum = constraint.iColumn + 1;
            info->estimatedRows = std::max<sqlite3_int64>(1, sqlite3_int64(rows / 100));
            info->estimatedCost = 10.0 + double(info->estimatedRows);
            return SQLITE_OK;
        }
    }
    info->idxNum = 0;
    info->estimatedRows = sqlite3_int64(rows);
    info->estimatedCost = 100.0 + rows;
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    return guarded(vtab, [&] { return bestIndex(vtab, info); });
}

int xOpen(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    // Runs through guarded so a failed allocation becomes SQLITE_NOMEM instead of an exception.
    return guarded(vtab, [&] {
        *out = new AttachedCursor();
        return SQLITE_OK;
    });
}

int xClose(sqlite3_vtab_cursor *cursor)
{
    delete cursorOf(cursor);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor *base, int idxNum, int argc, sqlite3_value **argv)
{
    AttachedCursor *cursor = cursorOf(base);
    AttachedTable *table = tableOf(base->pVtab);
    if (table->unavailable)
        return table->fail(table->unavailableMessage());
    // Load once per cursor, that is once per run of a statement: a join that filters this cursor
    // again for every row of another table reuses the rows instead of reading the file again.
    if (!cursor->loaded) {
        QString error;
        if (!table->load(cursor->table, &error))
            return table->fail(error);
        cursor->loaded = true;
        // Indexes hold row positions of the loaded rows, so they are dropped whenever rows are
        // loaded.
        cursor->indexes.clear();
    }
    // Position and candidates are reset on every call, since one cursor may be filtered many
    // times.
    cursor->position = 0;
    cursor->candidates = nullptr;
    if (idxNum > 0 && argc >= 1) {
        const int column = idxNum - 1;
        const QByteArray key = keyOf(argv[0]);
        // A NULL or blob value has no key; an equality with it holds for no row here, so the
        // lookup is empty.
        if (key.isEmpty()) {
            cursor->candidates = &kNoRows;
            return SQLITE_OK;
        }
        auto it = cursor->indexes.find(column);
        if (it == cursor->indexes.end()) {
            QHash<QByteArray, std::vector<int>> index;
            for (std::size_t r = 0; r < cursor->table.rows.size(); ++r) {
                const Row &row = cursor->table.rows[r];
                // Rows shorter than the column, and Null cells, stay out of the index.
                if (std::size_t(column) < row.size()) {
                    const QByteArray rowKey = keyOf(row[std::size_t(column)]);
                    if (!rowKey.isEmpty())
                        index[rowKey].push_back(int(r));
                }
            }
            it = cursor->indexes.emplace(column, std::move(index)).first;
        }
        const auto found = it->second.constFind(key);
        cursor->candidates = found == it->second.constEnd() ? &kNoRows : &found.value();
    }
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    return guarded(base->pVtab, [&] { return filter(base, idxNum, argc, argv); });
}

int xNext(sqlite3_vtab_cursor *base)
{
    // Only advances; xEof compares position with count, which covers both a lookup and a full
    // scan.
    ++cursorOf(base)->position;
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor *base)
{
    const AttachedCursor *cursor = cursorOf(base);
    return cursor->position >= cursor->count();
}

int xColumn(sqlite3_vtab_cursor *base, sqlite3_context *context, int column)
{
    const AttachedCursor *cursor = cursorOf(base);
    const Row &row = cursor->table.rows[cursor->current()];
    // A column past the end of a short row reads as NULL.
    if (column < 0 || std::size_t(column) >= row.size()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    const Cell &cell = row[std::size_t(column)];
    switch (cell.type) {
    case Cell::Type::Null:
        sqlite3_result_null(context);
        break;
    case Cell::Type::Integer:
        sqlite3_result_int64(context, cell.integer);
        break;
    case Cell::Type::Real:
        sqlite3_result_double(context, cell.real);
        break;
    case Cell::Type::Text:
        // SQLITE_TRANSIENT makes SQLite copy the text, which belongs to the cursor's loaded rows.
        sqlite3_result_text(context, cell.text.constData(), int(cell.text.size()), SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid)
{
    // rowids is read at the same position as rows, so the loader must give one rowid per row.
    const AttachedCursor *cursor = cursorOf(base);
    *rowid = cursor->table.rowids[cursor->current()];
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module module;
    // Zeroed so every callback not set here is null; version 1 uses none of the later ones.
    std::memset(&module, 0, sizeof module);
    module.iVersion = 1;
    module.xCreate = xCreate;
    module.xConnect = xConnect;
    module.xBestIndex = xBestIndex;
    module.xDisconnect = xDisconnect;
    module.xDestroy = xDisconnect;
    module.xOpen = xOpen;
    module.xClose = xClose;
    module.xFilter = xFilter;
    module.xNext = xNext;
    module.xEof = xEof;
    module.xColumn = xColumn;
    module.xRowid = xRowid;
    // No xUpdate: the tables are read-only. No xRename: SQLite then renames the table by itself.
    return module;
}

const sqlite3_module kModule = makeModule();

QString schemaPrefix(const QString &schema)
{
    // An empty schema leaves the name unqualified; "temp" puts "temp". before it.
    return schema.isEmpty() ? QString() : quoteIdentifier(schema) + u'.';
}

} // namespace

void registerAttachedTableModules(sqlite3 *db)
{
    // No destructor is given, because the aux pointers point at objects of static storage.
    sqlite3_create_module_v2(db, "korvis_dbase", &kModule, const_cast<SourceKind *>(&kDbaseKind), nullptr);
    sqlite3_create_module_v2(db, "korvis_text", &kModule, const_cast<SourceKind *>(&kTextKind), nullptr);
}

QString dbaseTableSql(const QString &tableName, const QString &folder, const QString &baseName, const QString &schema)
{
    // Table name roads, folder /d, base name roads and schema temp give CREATE VIRTUAL TABLE
    // "temp"."roads" USING korvis_dbase('/d', 'roads').
    return QStringLiteral("CREATE VIRTUAL TABLE %1%2 USING korvis_dbase(%3, %4)")
        .arg(schemaPrefix(schema), quoteIdentifier(tableName), quoteLiteral(folder), quoteLiteral(baseName));
}

QString textTableSql(const QString &tableName, const QString &folder, const QString &fileName, const QString &schema)
{
    return QStringLiteral("CREATE VIRTUAL TABLE %1%2 USING korvis_text(%3, %4)")
        .arg(schemaPrefix(schema), quoteIdentifier(tableName), quoteLiteral(folder), quoteLiteral(fileName));
}

QStringList attachDbaseFolder(sqlite3 *db, const QString &folder, QStringList *problems)
{
    QStringList made;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList files = dir.entryList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name);
    for (const QString &fileName : files) {
        // roads.dbf gives roads and a.b.dbf gives a.b; a file named just .dbf gives an empty name
        // and is skipped.
        const QString tableName = QFileInfo(fileName).completeBaseName();
        if (tableName.isEmpty())
            continue;
        sqlite3_stmt *probe = nullptr;
        bool exists = false;
        // COLLATE NOCASE makes a temp table whose name differs only in case count as taken, as
        // SQLite matches table names without case; a probe that fails to prepare counts as no
        // table.
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE", -1, &probe,
                               nullptr) == SQLITE_OK) {
            const QByteArray name = tableName.toUtf8();
            sqlite3_bind_text(probe, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            exists = sqlite3_step(probe) == SQLITE_ROW;
        }
        sqlite3_finalize(probe);
        if (exists)
            continue;
        // The file name goes in whole, with its extension, which dbaseFileName keeps as it is.
        const QByteArray sql = dbaseTableSql(tableName, folder, fileName, QStringLiteral("temp")).toUtf8();
        char *message = nullptr;
        // A failure is reported when problems is given, and the remaining files are still
        // attached.
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK) {
            made << tableName;
        } else if (problems) {
            *problems << QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        }
        sqlite3_free(message);
    }
    return made;
}

} // namespace korvis::engine
