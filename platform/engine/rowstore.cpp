/*
 * Packs a recordset's rows into one byte stream. Each cell is a kind byte, then either 8 raw bytes
 * (integer, real), or a varint length and the bytes (text, blob), or nothing more (Null). Rows
 * gather in an in-memory tail; once it reaches kMemoryBytes it is appended to a temporary file.
 * mStarts holds each row's offset counted over file bytes first, then tail bytes. row() decodes
 * one row at a time: tail rows are read in place, file rows through a read-back window, and the
 * last decoded row is kept for repeat calls.
 */
#include "rowstore.h"

#include "engineerror.h"

#include <QDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace korvis::engine {

namespace {
// Read back from the file this much at a time, so a walk in either direction reads each part once.
constexpr qint64 kWindowBytes = qint64(256) << 10;

// Seven bits per byte, lowest group first, with the high bit set on every byte but the last; 300
// becomes 0xAC 0x02.
void putVarint(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char(value & 0x7f) | char(0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// Copies the qint64 or double in the process's own byte order; row() reads it back with memcpy the
// same way.
void putFixed(QByteArray &out, const void *value)
{
    out.append(static_cast<const char *>(value), 8);
}

// Writes the kind, the length as a varint, then the bytes; an empty text or blob is just the kind
// and a zero length byte.
void putBytes(QByteArray &out, RowCell::Kind kind, const char *data, qint64 size)
{
    out.append(char(kind));
    putVarint(out, quint64(size));
    if (size > 0)
        out.append(data, size);
}

EngineError fileError(const QString &file, const QString &what, const QString &reason)
{
    return EngineError(QStringLiteral("The temporary file \"%1\" cannot be %2: %3").arg(file, what, reason),
                       SQLITE_IOERR);
}
} // namespace

RowStore::RowStore(int columns) : mColumns(columns) {}
RowStore::~RowStore() = default;
RowStore::RowStore(RowStore &&) noexcept = default;
RowStore &RowStore::operator=(RowStore &&) noexcept = default;

void RowStore::appendStatementRow(sqlite3_stmt *stmt)
{
    // The offset is taken before any cell is written, so it points at the row's kind byte whether
    // it will end up in the file or the tail.
    mStarts.push_back(mFileBytes + mTail.size());
    for (int c = 0; c < mColumns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(stmt, c);
            mTail.append(char(RowCell::Integer));
            putFixed(mTail, &v);
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, c);
            mTail.append(char(RowCell::Real));
            putFixed(mTail, &v);
            break;
        }
        case SQLITE_TEXT: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            putBytes(mTail, RowCell::Text, text, sqlite3_column_bytes(stmt, c));
            break;
        }
        case SQLITE_BLOB: {
            const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, c));
            putBytes(mTail, RowCell::Blob, data, sqlite3_column_bytes(stmt, c));
            break;
        }
        default:
            mTail.append(char(RowCell::Null));
            break;
        }
    }
    rowAppended();
}

void RowStore::appendRow(const std::vector<RowCell> &cells)
{
    mStarts.push_back(mFileBytes + mTail.size());
    for (int c = 0; c < mColumns; ++c) {
        const RowCell &cell = cells[size_t(c)];
        switch (cell.kind) {
        case RowCell::Integer:
            mTail.append(char(cell.kind));
            putFixed(mTail, &cell.integer);
            break;
        case RowCell::Real:
            mTail.append(char(cell.kind));
            putFixed(mTail, &cell.real);
            break;
        case RowCell::Text:
        case RowCell::Blob:
            putBytes(mTail, cell.kind, cell.bytes.constData(), cell.bytes.size());
            break;
        case RowCell::Null:
            mTail.append(char(RowCell::Null));
            break;
        }
    }
    rowAppended();
}

// The check runs only after a whole row, so the tail may pass kMemoryBytes by up to one row before
// it spills.
void RowStore::rowAppended()
{
    // Rows go to the file whole, so every row lies either in the file or in the tail.
    if (mTail.size() >= kMemoryBytes)
        spill();
}

void RowStore::spill()
{
    if (!mFile) {
        // Qt gives no temporary folder at all when the one named is missing; name that one, so
        // the open fails there and the message says where.
        QString folder = QDir::tempPath();
        if (folder.isEmpty())
            folder = qEnvironmentVariable("TMPDIR");
        auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/korvis-rows-XXXXXX"));
        if (!file->open())
            throw fileError(file->fileTemplate(), QStringLiteral("made"), file->errorString());
        mFile = std::move(file);
    }
    // Appends at mFileBytes; a short write or failed flush throws, naming the file.
    if (!mFile->seek(mFileBytes) || mFile->write(mTail) != mTail.size() || !mFile->flush())
        throw fileError(fileName(), QStringLiteral("written"), mFile->errorString());
    mFileBytes += mTail.size();
    // mFileBytes grows only after a full write, so mStarts offsets below it always refer to bytes
    // really in the file.
    mTail.resize(0); // keeps its buffer for the next rows
}

// With no file the rows simply stay in the tail. Otherwise the rest is spilled and the tail's
// buffer is freed, unlike resize(0) in spill().
void RowStore::finish()
{
    if (!mFile)
        return;
    if (!mTail.isEmpty())
        spill();
    mTail = QByteArray();
}

QString RowStore::fileName() const
{
    if (!mFile)
        return QString();
    // An unnamed file (where the system has them) is only given its name when asked.
    const QString name = mFile->fileName();
    return name.isEmpty() ? mFile->fileTemplate() : name;
}

void RowStore::readWindow(qint64 start, qint64 length) const
{
    // The window is marked invalid first, so a failed read never leaves half-read bytes taken for
    // file contents.
    mWindowStart = -1;
    mWindow.resize(length);
    if (!mFile->seek(start) || mFile->read(mWindow.data(), length) != length)
        throw fileError(fileName(), QStringLiteral("read"), mFile->errorString());
    mWindowStart = start;
}

const std::vector<RowCell> &RowStore::row(int index) const
{
    if (index == mDecodedIndex)
        return mDecoded;
    const qint64 start = mStarts[size_t(index)];
    // A row ends where the next begins; the last one ends at the total of file and tail bytes.
    const qint64 end = index + 1 < rows() ? mStarts[size_t(index) + 1] : mFileBytes + mTail.size();
    const char *p = nullptr;
    if (start >= mFileBytes) {
        p = mTail.constData() + (start - mFileBytes);
    } else {
        // A row that starts in the file lies wholly in it, since only whole rows are spilled.
        // Walking back to the row at 1,000,000–1,000,100 gives from = 1,000,100 − 262,144 =
        // 737,956, so the window ends at that row. to is at least end, so a row longer than the
        // window is still read whole.
        if (mWindowStart < 0 || start < mWindowStart || end > mWindowStart + mWindow.size()) {
            // Walking backwards, the window ends at this row; otherwise it begins at it.
            const qint64 from = (mWindowStart >= 0 && start < mWindowStart)
                ? std::max<qint64>(0, std::min(start, end - kWindowBytes))
                : start;
            const qint64 to = std::max(end, std::min(from + kWindowBytes, mFileBytes));
            readWindow(from, to - from);
        }
        p = mWindow.constData() + (start - mWindowStart);
    }

    // The cache is cleared before decoding overwrites mDecoded, so a throw here leaves no stale
    // index pointing at a half-filled row.
    mDecodedIndex = -1;
    mDecoded.resize(size_t(mColumns));
    for (RowCell &cell : mDecoded) {
        cell.kind = RowCell::Kind(*p++);
        switch (cell.kind) {
        case RowCell::Integer:
            std::memcpy(&cell.integer, p, 8);
            p += 8;
            break;
        case RowCell::Real:
            std::memcpy(&cell.real, p, 8);
            p += 8;
            break;
        case RowCell::Text:
        case RowCell::Blob: {
            quint64 size = 0;
            // Reverses putVarint: the 7-bit groups are ORed in at growing shifts until a byte has
            // no high bit.
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(*p++);
                size |= quint64(byte & 0x7f) << shift;
                if (!(byte & 0x80))
                    break;
            }
            cell.bytes = QByteArray(p, qsizetype(size));
            p += size;
            break;
        }
        case RowCell::Null:
            break;
        }
    }
    mDecodedIndex = index;
    return mDecoded;
}

// Resetting mFile closes the temporary file; shrink_to_fit and the fresh arrays give the memory
// back, not just the contents.
void RowStore::clear()
{
    mStarts.clear();
    mStarts.shrink_to_fit();
    mTail = QByteArray();
    mWindow = QByteArray();
    mWindowStart = -1;
    mDecodedIndex = -1;
    mDecoded.clear();
    mFile.reset();
    mFileBytes = 0;
}

} // namespace korvis::engine
