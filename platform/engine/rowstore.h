#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QTemporaryFile;
struct sqlite3_stmt;

namespace korvis::engine {

/// One stored value, kept as SQLite gave it (text as UTF-8).
struct RowCell
{
    enum Kind : unsigned char { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

/// The rows of a recordset, read once when it opens and packed one after another. Up to a few
/// megabytes stay in memory; a larger result goes on into a temporary file of its own, so what a
/// recordset holds in memory is 8 bytes a row plus the rows around the one being read, however
/// large the result. The file is removed with the store.
class RowStore
{
public:
    explicit RowStore(int columns);
    ~RowStore();
    RowStore(RowStore &&) noexcept;
    RowStore &operator=(RowStore &&) noexcept;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    /// Packed bytes kept in memory before the rows go on into a file.
    static constexpr qint64 kMemoryBytes = qint64(1) << 20;

    /// Appends the statement's current row. Throws EngineError naming the temporary file when it
    /// cannot be written.
    void appendStatementRow(sqlite3_stmt *stmt);
    void appendRow(const std::vector<RowCell> &cells);
    /// Ends the reading of a result: once rows went to the file, the rest follow them and the
    /// memory that gathered them is given back.
    void finish();

    int rows() const { return int(mStarts.size()); }
    int columns() const { return mColumns; }
    /// The cells of one row; valid until the next call. Throws EngineError naming the file when it
    /// cannot be read back.
    const std::vector<RowCell> &row(int index) const;
    /// Whether the rows went on into a temporary file.
    bool spilled() const { return mFile != nullptr; }

    /// Drops every row and the file.
    void clear();

private:
    void rowAppended();
    void spill();
    void readWindow(qint64 start, qint64 length) const;
    QString fileName() const;

    int mColumns = 0;
    std::vector<qint64> mStarts;   // where each row's bytes begin, counted over file and tail
    qint64 mFileBytes = 0;         // bytes already in the file
    QByteArray mTail;              // the bytes after them, in memory
    std::unique_ptr<QTemporaryFile> mFile;
    mutable QByteArray mWindow;    // bytes read back from the file
    mutable qint64 mWindowStart = -1;
    mutable int mDecodedIndex = -1;
    mutable std::vector<RowCell> mDecoded;
};

} // namespace korvis::engine
