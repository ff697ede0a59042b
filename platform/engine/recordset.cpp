/*
 * Holds the rows of a query over SQLite for moving, finding and appending. The rows are either in
 * a RowStore in memory or, as RowKeys, row ids whose rows cell() fetches from a temp table.
 * keepRows turns keys into a store, and loseRows leaves only a reason that every later use throws.
 * The position mPos runs from -1, before the first row, to mRows, past the last, and mReached,
 * which RecordCount gives, counts how far moves have gone. AddNew collects values that Update
 * inserts into the base table before it appends the row to the set.
 */
#include "recordset.h"

#include "database.h"
#include "engineerror.h"
#include "sqlquote.h"
#include "sqliteconnection.h"
#include "sqltranslator.h"

#include <sqlite3.h>

#include <algorithm>

namespace korvis::engine {

namespace {
QString noCurrentRecord()
{
    return QStringLiteral("No current record.");
}

// Turns a Qt value into a stored cell: booleans and integers of any width become Integer, floats
// Real, byte arrays Blob, and anything else its UTF-8 text; an invalid or null value stays Null.
Recordset::Cell toCell(const QVariant &value)
{
    Recordset::Cell cell;
    if (!value.isValid() || value.isNull())
        return cell;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        cell.kind = Recordset::Cell::Integer;
        cell.integer = value.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        cell.kind = Recordset::Cell::Real;
        cell.real = value.toDouble();
        break;
    case QMetaType::QByteArray:
        cell.kind = Recordset::Cell::Blob;
        cell.bytes = value.toByteArray();
        break;
    default:
        cell.kind = Recordset::Cell::Text;
        cell.bytes = value.toString().toUtf8();
        break;
    }
    return cell;
}
} // namespace

// --- RecordField ---

QString RecordField::Name() const
{
    // A field keeps only its set and column index, so each access checks the set again and throws
    // once it is closed or lost.
    mRecordset->ensureOpen();
    return mRecordset->mColumns[size_t(mColumn)].name;
}

int RecordField::Type() const
{
    mRecordset->ensureOpen();
    return mRecordset->mColumns[size_t(mColumn)].type;
}

QVariant RecordField::Value() const
{
    return mRecordset->fieldValue(mColumn);
}

void RecordField::setValue(const QVariant &value)
{
    mRecordset->setFieldValue(mColumn, value);
}

// --- Recordset ---

Recordset::Recordset(std::shared_ptr<Database> database, QString sourceSql, int type, int options, QString baseTable,
                     bool updatable, std::vector<Column> columns, RowStore rows, std::optional<RowKeys> keys)
    : mDatabase(std::move(database))
    , mSourceSql(std::move(sourceSql))
    , mType(type)
    , mOptions(options)
    , mBaseTable(std::move(baseTable))
    , mUpdatable(updatable)
    , mColumns(std::move(columns))
    , mStore(std::move(rows))
    , mKeys(std::move(keys))
{
    // Names match by their lower-case form; of two columns with the same name, only the first can
    // be found by name.
    for (int i = 0; i < int(mColumns.size()); ++i) {
        const QString key = mColumns[size_t(i)].name.toLower();
        if (!mColumnIndex.contains(key))
            mColumnIndex.insert(key, i);
    }
    mRows = mColumns.empty() ? 0 : (mKeys ? mKeys->rows() : mStore.rows());
    // A non-empty set starts on its first row, counted as reached; an empty one sits before its
    // start with nothing reached.
    mPos = mRows > 0 ? 0 : -1;
    mReached = mRows > 0 ? 1 : 0;
}

void Recordset::ensureOpen() const
{
    if (!mOpen)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    if (!mLost.isEmpty())
        throw EngineError(mLost);
}

void Recordset::keepRows()
{
    if (!mKeys)
        return;
    // Every row is fetched by id now, after which the set no longer reads the temp table.
    RowStore store(int(mColumns.size()));
    mKeys->readAll(mDatabase->connection(), store);
    mStore = std::move(store);
    mKeys.reset();
}

void Recordset::loseRows(const QString &why)
{
    // The rows go, and from now on ensureOpen throws this message for every use.
    mKeys.reset();
    mStore.clear();
    mLost = QStringLiteral("The rows of the recordset could not be kept: ") + why;
}

Recordset::Place Recordset::place() const
{
    ensureOpen();
    return Place{mDatabase, mSourceSql, mBaseTable, mType, mOptions, mUpdatable, mReached, mPos};
}

std::shared_ptr<Recordset> Recordset::reopen(const Place &place)
{
    auto again = place.database->openSql(place.sourceSql, place.sourceSql, place.baseTable, place.type, place.options);
    again->mUpdatable = again->mUpdatable && place.updatable;
    // The rows are read afresh, so reach and position are clamped into the new count: a saved
    // position of 10 over 4 rows gives 4, past the end; over no rows the new set's defaults stay.
    if (again->mRows > 0) {
        again->mReached = std::clamp(place.reached, 1, again->mRows);
        again->mPos = std::clamp(place.position, -1, again->mRows);
    }
    return again;
}

int Recordset::RecordCount() const
{
    ensureOpen();
    // Rows visited so far, not the total; it reaches the total once MoveLast has run.
    return mReached;
}

bool Recordset::BOF() const
{
    ensureOpen();
    return mRows == 0 || mPos < 0;
}

bool Recordset::EOF_() const
{
    ensureOpen();
    return mRows == 0 || mPos >= mRows;
}

void Recordset::touch()
{
    // The reach grows only while the position is on a row; a move also abandons a pending AddNew.
    if (mPos >= 0 && mPos < mRows)
        mReached = std::max(mReached, mPos + 1);
    mAdding = false;
}

void Recordset::MoveFirst()
{
    ensureOpen();
    // On an empty set there is nowhere to go; BOF and EOF simply stay true.
    mPos = mRows > 0 ? 0 : -1;
    touch();
}

void Recordset::MoveLast()
{
    ensureOpen();
    mPos = mRows > 0 ? mRows - 1 : -1;
    touch();
}

void Recordset::MoveNext()
{
    ensureOpen();
    if (EOF_())
        throw EngineError(noCurrentRecord());
    ++mPos;
    touch();
}

void Recordset::MovePrevious()
{
    ensureOpen();
    if (BOF())
        throw EngineError(noCurrentRecord());
    --mPos;
    touch();
}

void Recordset::Move(int rows)
{
    ensureOpen();
    if (rows == 0)
        return;
    if (mRows == 0)
        throw EngineError(noCurrentRecord());
    // Computed in 64 bits and clamped to -1 or mRows, so a far move lands just before the start or
    // past the end: at row 2 of 5, Move(10) gives 5 and Move(-7) gives -1.
    const qint64 target = qint64(mPos) + rows;
    mPos = target < 0 ? -1 : (target >= mRows ? mRows : int(target));
    touch();
}

int Recordset::AbsolutePosition() const
{
    ensureOpen();
    return (mPos >= 0 && mPos < mRows) ? mPos : -1;
}

int Recordset::column(const QString &name) const
{
    ensureOpen();
    const auto it = mColumnIndex.constFind(name.toLower());
    if (it == mColumnIndex.constEnd())
        throw EngineError(notFound());
    return *it;
}

RecordField Recordset::Fields(const QString &name)
{
    return RecordField(this, column(name));
}

RecordField Recordset::Fields(int index)
{
    ensureOpen();
    if (index < 0 || index >= int(mColumns.size()))
        throw EngineError(notFound());
    return RecordField(this, index);
}

QVariant Recordset::value(const QString &name) const
{
    return fieldValue(column(name));
}

int Recordset::fieldCount() const
{
    ensureOpen();
    return int(mColumns.size());
}

QStringList Recordset::fieldNames() const
{
    ensureOpen();
    QStringList names;
    for (const auto &c : mColumns)
        names << c.name;
    return names;
}

const Recordset::Cell &Recordset::cell(int row, int col) const
{
    // Keyed rows are fetched from the connection a page at a time and throw for a row no longer
    // there.
    if (mKeys)
        return mKeys->row(mDatabase->connection(), row)[size_t(col)];
    return mStore.row(row)[size_t(col)];
}

QVariant Recordset::toVariant(const Cell &c, int col) const
{
    switch (c.kind) {
    case Cell::Null:
        return QVariant();
    case Cell::Integer:
        // Booleans are stored as integers; a dbBoolean column turns them back into true or false.
        if (mColumns[size_t(col)].type == dbBoolean)
            return QVariant(c.integer != 0);
        return QVariant(qlonglong(c.integer));
    case Cell::Real:
        return QVariant(c.real);
    case Cell::Text:
        return QVariant(QString::fromUtf8(c.bytes));
    case Cell::Blob:
        return QVariant(c.bytes);
    }
    return QVariant();
}

QVariant Recordset::fieldValue(int col) const
{
    ensureOpen();
    // While adding, fields read the pending row, where a field not yet set is Null.
    if (mAdding)
        return mNewRow[size_t(col)];
    if (mPos < 0 || mPos >= mRows)
        throw EngineError(noCurrentRecord());
    return toVariant(cell(mPos, col), col);
}

void Recordset::setFieldValue(int col, const QVariant &value)
{
    ensureOpen();
    if (!mAdding)
        throw EngineError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    mNewRow[size_t(col)] = value;
    mNewRowSet[size_t(col)] = true;
}

void Recordset::setSort(const QString &sort)
{
    ensureOpen();
    mSort = sort;
}

std::shared_ptr<Recordset> Recordset::OpenRecordset(int type, int options)
{
    ensureOpen();
    const int newType = type < 0 ? mType : type;
    // A negative type keeps this set's type, and also its options unless options are given.
    const int newOptions = type < 0 && options == 0 ? mOptions : options;
    QString sql = mSourceSql;
    if (!mSort.trimmed().isEmpty()) {
        // Each key of the sort is a name (bracketed or bare) with an optional ASC or DESC; text
        // keys order without regard to case, as the engine's text compares do.
        QStringList keys;
        const QList<SqlToken> tokens = tokenizeSql(mSort);
        QString name;
        QString direction;
        const auto flush = [&] {
            if (name.isEmpty())
                throw EngineError(QStringLiteral("Invalid sort: '%1'.").arg(mSort));
            column(name); // an unknown name is refused here, not by SQLite
            keys << quoteSqlIdentifier(name) + QStringLiteral(" COLLATE NOCASE") + direction;
            name.clear();
            direction.clear();
        };
        for (const SqlToken &t : tokens) {
            // A comma ends a key, which must be one name followed by at most one ASC or DESC, as
            // in 'Name DESC, City'.
            if (t.kind == SqlToken::Kind::Symbol && t.text == QLatin1String(",")) {
                flush();
            } else if (t.kind == SqlToken::Kind::Word && !name.isEmpty()
                       && (t.text.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0
                           || t.text.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)) {
                direction = QLatin1Char(' ') + t.text.toUpper();
            } else if ((t.kind == SqlToken::Kind::Word || t.kind == SqlToken::Kind::QuotedName) && name.isEmpty()) {
                name = t.text;
            } else {
                throw EngineError(QStringLiteral("Invalid sort: '%1'.").arg(mSort));
            }
        }
        flush();
        // Wrapped as a subquery, so the sort's ORDER BY applies over whatever order the source
        // had.
        sql = QStringLiteral("SELECT * FROM (%1) ORDER BY %2").arg(sql, keys.join(QStringLiteral(", ")));
    }
    // Re-read through the database so rows added since are part of the new set.
    auto derived = mDatabase->openSql(sql, sql, mBaseTable, newType, newOptions);
    derived->mUpdatable = derived->mUpdatable && mUpdatable;
    return derived;
}

void Recordset::find(const QString &criterion, int start, int step)
{
    ensureOpen();
    // Set first, so an empty set or a search that runs off either end reports no match and leaves
    // the position as it was.
    mNoMatch = true;
    if (mRows == 0)
        return;
    // The criterion is evaluated by SQLite over one row at a time, the row's values bound as the
    // columns of a one-row subquery, so the dialect's operators and Like apply unchanged.
    const TranslatedSql where = mDatabase->translate(QStringLiteral("SELECT 1 FROM korvis_row WHERE ") + criterion);
    const int n = int(mColumns.size());
    QStringList projection;
    for (int i = 0; i < n; ++i) {
        projection << QStringLiteral("?%1%2 AS %3")
                          .arg(i + 1)
                          .arg(isTextType(FieldType(mColumns[size_t(i)].type)) ? QStringLiteral(" COLLATE NOCASE") : QString())
                          .arg(quoteSqlIdentifier(mColumns[size_t(i)].name));
    }
    QString sql = where.sql;
    const QString from = QStringLiteral("FROM korvis_row");
    // The placeholder FROM clause becomes a one-row SELECT of numbered parameters under the
    // columns' names, text columns with NOCASE; for a text column then a number column it selects
    // ?1 COLLATE NOCASE and ?2.
    const int at = sql.indexOf(from);
    sql.replace(at, from.size(), QStringLiteral("FROM (SELECT %1) AS korvis_row").arg(projection.join(QStringLiteral(", "))));
    SqliteStatement stmt = mDatabase->connection().prepare(sql);
    // One statement serves every row: bind the row's values, step, reset; the loop ends at either
    // end of the set.
    for (int row = start; row >= 0 && row < mRows; row += step) {
        for (int i = 0; i < n; ++i)
            stmt.bind(i + 1, toVariant(cell(row, i), i));
        const bool match = stmt.step();
        stmt.reset();
        if (match) {
            mNoMatch = false;
            mPos = row;
            touch();
            return;
        }
    }
}

void Recordset::FindLast(const QString &criterion)
{
    ensureOpen();
    find(criterion, mRows - 1, -1);
}

void Recordset::FindFirst(const QString &criterion)
{
    ensureOpen();
    find(criterion, 0, 1);
}

void Recordset::FindNext(const QString &criterion)
{
    ensureOpen();
    // Starts after the current row, or at the first row when before the start.
    find(criterion, mPos < 0 ? 0 : mPos + 1, 1);
}

void Recordset::FindPrevious(const QString &criterion)
{
    ensureOpen();
    // Starts before the current row; from past the end that is the last row, and from before the
    // start nothing is searched.
    find(criterion, (mPos >= mRows ? mRows : mPos) - 1, -1);
}

bool Recordset::Updatable() const
{
    ensureOpen();
    return mUpdatable && mDatabase->isOpen();
}

void Recordset::AddNew()
{
    ensureOpen();
    if (!Updatable())
        throw EngineError(QStringLiteral("Database or object is read-only."));
    mAdding = true;
    mNewRow.assign(mColumns.size(), QVariant());
    mNewRowSet.assign(mColumns.size(), false);
}

void Recordset::CancelUpdate()
{
    ensureOpen();
    mAdding = false;
}

void Recordset::Update()
{
    ensureOpen();
    if (!mAdding)
        throw EngineError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (!Updatable())
        throw EngineError(QStringLiteral("Database or object is read-only."));
    SqliteConnection &db = mDatabase->connection();
    QString table;
    // A base table written schema.name has each part quoted on its own; one without a dot, or
    // starting with one, is quoted whole.
    const int dot = mBaseTable.indexOf(QLatin1Char('.'));
    table = dot > 0 ? quoteSqlIdentifier(mBaseTable.left(dot)) + QLatin1Char('.') + quoteSqlIdentifier(mBaseTable.mid(dot + 1))
                    : quoteSqlIdentifier(mBaseTable);
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (size_t i = 0; i < mColumns.size(); ++i) {
        // Only fields set since AddNew are named, so the rest take the table's defaults; with none
        // set the insert uses DEFAULT VALUES.
        if (!mNewRowSet[i])
            continue;
        names << quoteSqlIdentifier(mColumns[i].name);
        marks << QStringLiteral("?");
        QVariant v = mNewRow[i];
        // A non-bool value for a boolean column is true when its text is "true" in any case or its
        // number is non-zero: "True" and 5 give true, "no" gives false.
        if (mColumns[i].type == dbBoolean && v.isValid() && v.typeId() != QMetaType::Bool)
            v = QVariant(v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v.toInt() != 0);
        values << v;
    }
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    SqliteStatement insert = db.prepare(sql);
    insert.bindAll(values);
    {
        // Its own new row joins this set by its id; other sets over the table keep their rows.
        mAppending = true;
        // Clears mAppending as the block ends, even when the insert throws.
        const struct Done
        {
            bool &flag;
            ~Done() { flag = false; }
        } done{mAppending};
        insert.run();
    }
    const qint64 rowid = sqlite3_last_insert_rowid(db.handle());
    mDatabase->log(QStringLiteral("Recordset.Update"), sql);
    if (mKeys) {
        mKeys->append(rowid);
        if (sqlite3_get_autocommit(db.handle()) == 0)
            mRowsOfTransaction = mDatabase->transactionSerial();
    } else {
        // The stored row (with the column types applied) joins the set at its end.
        std::vector<Cell> stored(mColumns.size());
        for (size_t i = 0; i < mColumns.size(); ++i)
            stored[i] = toCell(mNewRow[i]);
        // Read back by rowid so that defaults and the table's conversions show as stored; columns
        // are matched by name, and where the row cannot be read the values as given stand.
        SqliteStatement readBack = db.prepare(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(table));
        readBack.bind(1, rowid);
        if (readBack.step()) {
            for (int c = 0; c < readBack.columnCount(); ++c) {
                const auto it = mColumnIndex.constFind(readBack.columnName(c).toLower());
                if (it != mColumnIndex.constEnd())
                    stored[size_t(*it)] = readBack.columnCell(c);
            }
        }
        mStore.appendRow(stored);
    }
    // A set already past its end stays past it as the count grows; otherwise the position stays,
    // and the new row counts as reached.
    const bool wasAtEnd = mPos >= mRows;
    ++mRows;
    ++mReached;
    if (wasAtEnd)
        mPos = mRows; // still past the last row
    mAdding = false;
}

void Recordset::Close()
{
    ensureOpen();
    // Later calls throw through ensureOpen, a second Close included.
    mOpen = false;
    mAdding = false;
    mStore.clear();
    mKeys.reset();
    mRows = 0;
}

} // namespace korvis::engine
