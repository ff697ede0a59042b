#pragma once

#include "keyset.h"
#include "rowstore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace korvis::engine {

class Database;
class Recordset;

/// Recordset types.
enum RecordsetType : int { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4, dbOpenForwardOnly = 8 };
/// Recordset options.
enum RecordsetOption : int { dbReadOnly = 4 };

/// One field of a recordset's current row (or of the row being added).
class RecordField
{
public:
    RecordField(Recordset *recordset, int column) : mRecordset(recordset), mColumn(column) {}
    QString Name() const;
    /// The field's type code (1, 4, 7, 8, 10, 12, ...).
    int Type() const;
    /// The value: an invalid QVariant for Null, distinct from an empty text.
    QVariant Value() const;
    /// Sets the value of the row being added (after AddNew).
    void setValue(const QVariant &value);
    RecordField &operator=(const QVariant &value)
    {
        setValue(value);
        return *this;
    }
    bool isNull() const { return !Value().isValid(); }

private:
    Recordset *mRecordset;
    int mColumn;
};

/// The rows of a table, a query or an SQL text, read when the recordset opens (no statement stays
/// open, so tables may be dropped while it lives). A large result is kept in a temporary file, not
/// in memory (see RowStore): memory holds the rows around the current one. A cursor moves over the
/// rows; the position past the last row is EOF, before the first BOF.
///
/// A plain read of one table of the connection's temp schema (which no other connection can
/// change) reads only the row ids when it opens, and the rows a page at a time as they are asked
/// for (see RowKeys). Before the connection changes that table in any way, the recordset reads
/// its rows whole, so it stays the snapshot it was when it opened.
///
/// RecordCount, as the engine reports it, counts the rows reached so far: 1 right after opening a
/// set that has rows, 0 for an empty one, and the total after MoveLast.
///
/// A dynaset over one base table (not opened read-only, the account allowed to write the table)
/// is Updatable: AddNew, field assignments and Update insert a row, which then joins the set.
class Recordset
{
public:
    struct Column
    {
        QString name;
        int type = 10;
        int size = 0;
    };

    /// One stored value, made a QVariant when read.
    using Cell = RowCell;

    /// Built by Database::OpenRecordset.
    Recordset(std::shared_ptr<Database> database, QString sourceSql, int type, int options, QString baseTable,
              bool updatable, std::vector<Column> columns, RowStore rows, std::optional<RowKeys> keys = {});

    int RecordCount() const;
    bool BOF() const;
    /// End of the set ("EOF" itself is a macro of the C library).
    bool EOF_() const;
    void MoveFirst();
    void MoveLast();
    /// Throws "No current record." when already at EOF.
    void MoveNext();
    /// Throws "No current record." when already at BOF.
    void MovePrevious();
    /// Moves n rows from the current one (backwards when negative), stopping at BOF or EOF.
    void Move(int rows);
    /// The 0-based position of the current row, -1 at BOF or EOF.
    int AbsolutePosition() const;

    /// A field by name (without regard to case); throws "Item not found in this collection."
    RecordField Fields(const QString &name);
    RecordField Fields(int index);
    /// The current row's value of a field by name.
    QVariant value(const QString &name) const;
    int fieldCount() const;
    QStringList fieldNames() const;

    /// Sort order for recordsets later opened from this one: "col [ASC|DESC], col2 ...". It does not
    /// reorder this recordset.
    QString Sort() const { return mSort; }
    void setSort(const QString &sort);
    /// A new recordset over the same source in the order Sort gives; type -1 keeps this one's type.
    std::shared_ptr<Recordset> OpenRecordset(int type = -1, int options = 0);

    /// Searches from the last row backwards for one meeting the criterion (an expression of the
    /// dialect over the fields, e.g. "ciid like 'b*'"); NoMatch tells whether none did. The
    /// current row moves only on a match.
    void FindLast(const QString &criterion);
    void FindFirst(const QString &criterion);
    void FindNext(const QString &criterion);
    void FindPrevious(const QString &criterion);
    bool NoMatch() const { return mNoMatch; }

    /// Starts a new row; fields assigned until Update go into it.
    void AddNew();
    /// Stores the new row in the base table; it joins the set at its end.
    void Update();
    void CancelUpdate();
    bool Updatable() const;
    /// The base table rows are added to (empty when the set is not over one table).
    QString baseTable() const { return mBaseTable; }

    /// Releases the rows; every later use throws "Object invalid or no longer set."
    void Close();
    bool isOpen() const { return mOpen; }
    int Type() const { return mType; }

    /// Whether the rows are still read from their table as they are asked for (rather than held).
    bool readsRowsFromTable() const { return mKeys.has_value(); }

    /// Where a recordset stands: enough to open it again over its source and put it back in the
    /// same place, without holding its rows meanwhile.
    struct Place
    {
        std::shared_ptr<Database> database;
        QString sourceSql;
        QString baseTable;
        int type = dbOpenDynaset;
        int options = 0;
        bool updatable = false;
        int reached = 0;
        int position = -1; // -1 before the first row; the row count past the last
    };
    Place place() const;
    /// Opens the place's source again, at its row, with as many rows counted as reached.
    static std::shared_ptr<Recordset> reopen(const Place &place);

private:
    friend class RecordField;
    friend class Database;
    /// Reads the rows still in the table into the recordset's own store (before the table changes).
    void keepRows();
    /// Reading the rows failed where nothing could stop for it: every later use reports why.
    void loseRows(const QString &why);
    void ensureOpen() const;
    int column(const QString &name) const;
    const Cell &cell(int row, int column) const;
    QVariant toVariant(const Cell &cell, int column) const;
    QVariant fieldValue(int column) const;
    void setFieldValue(int column, const QVariant &value);
    void touch();
    void find(const QString &criterion, int start, int step);

    std::shared_ptr<Database> mDatabase;
    QString mSourceSql;
    int mType;
    int mOptions;
    QString mBaseTable;
    bool mUpdatable;
    std::vector<Column> mColumns;
    QHash<QString, int> mColumnIndex;
    RowStore mStore;
    std::optional<RowKeys> mKeys;
    bool mAppending = false; // inserting a row of its own into the table of its keys
    /// Of a recordset reading by row id: the transaction (Database::transactionSerial) whose
    /// rollback takes rows it reads, because they were written in it before the set opened or
    /// added by the set; 0 when its rows were all there before.
    std::uint64_t mRowsOfTransaction = 0;
    QString mLost;
    int mRows = 0;
    int mPos = -1;
    int mReached = 0;
    QString mSort;
    bool mNoMatch = false;
    bool mOpen = true;
    bool mAdding = false;
    std::vector<QVariant> mNewRow;
    std::vector<bool> mNewRowSet;
};

} // namespace korvis::engine
