#include "platform/engine/attachedtables.h"

#include <QByteArrayView>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <shapefil.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace korvis::engine {

namespace {

// ---------------------------------------------------------------------------------------------
// Values

/// One value of a loaded row, ready to hand to SQLite.
struct Cell
{
    enum class Type : unsigned char { Null, Integer, Real, Text };
    Type type = Type::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text; // UTF-8

    static Cell ofInteger(qint64 v)
    {
        Cell c;
        c.type = Type::Integer;
        c.integer = v;
        return c;
    }
    static Cell ofReal(double v)
    {
        Cell c;
        c.type = Type::Real;
        c.real = v;
        return c;
    }
    static Cell ofText(QByteArray v)
    {
        Cell c;
        c.type = Type::Text;
        c.text = std::move(v);
        return c;
    }
};

using Row = std::vector<Cell>;

struct ColumnDef
{
    QString name;
    QString declaredType;
};

/// The rows of one read of a file, columns in the declared order.
struct LoadedTable
{
    std::vector<Row> rows;
    std::vector<sqlite3_int64> rowids;
};

const QString kTextType = QStringLiteral("TEXT COLLATE NOCASE");
const QString kIntegerType = QStringLiteral("INTEGER");
const QString kDoubleType = QStringLiteral("DOUBLE");

/// Bytes of a file taken as UTF-8 when they are valid UTF-8 (plain ASCII included), else as Latin-1.
QByteArray toUtf8(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return bytes.toByteArray();
    return QString::fromLatin1(bytes).toUtf8();
}

QString toQString(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype begin = 0;
    qsizetype end = v.size();
    while (begin < end && (v[begin] == ' ' || v[begin] == '\t' || v[begin] == '\0'))
        ++begin;
    while (end > begin && (v[end - 1] == ' ' || v[end - 1] == '\t' || v[end - 1] == '\0'))
        --end;
    return v.sliced(begin, end - begin);
}

/// True when `v` is a decimal number as the text driver accepts one: sign, digits with an optional
/// point (a digit on at least one side), optional exponent. Sets `isWhole` when it has neither a
/// point nor an exponent.
bool isNumber(QByteArrayView v, bool *isWhole = nullptr)
{
    qsizetype i = 0;
    const qsizetype n = v.size();
    if (i < n && (v[i] == '+' || v[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && v[i] >= '0' && v[i] <= '9') {
        ++i;
        ++digits;
    }
    bool whole = true;
    if (i < n && v[i] == '.') {
        whole = false;
        ++i;
        while (i < n && v[i] >= '0' && v[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (v[i] == 'e' || v[i] == 'E')) {
        whole = false;
        ++i;
        if (i < n && (v[i] == '+' || v[i] == '-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && v[i] >= '0' && v[i] <= '9') {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    if (isWhole)
        *isWhole = whole;
    return true;
}

/// Parses a number already checked by isNumber(), in the C locale whatever the process locale is.
Cell numberCell(QByteArrayView v, bool preferInteger)
{
    if (!v.isEmpty() && v.front() == '+')
        v = v.sliced(1);
    const char *begin = v.data();
    const char *end = begin + v.size();
    if (preferInteger) {
        qint64 integer = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, integer);
        if (ec == std::errc() && ptr == end)
            return Cell::ofInteger(integer);
    }
    double real = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, real);
    if (ec == std::errc() && ptr == end)
        return Cell::ofReal(real);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Hash keys for equality lookups. Two values that SQLite may find equal must get the same key
// (SQLite checks every candidate again, so values that only share a key do no harm): numbers and
// number-like texts by value, other texts folded for case.

QByteArray numericKey(double value)
{
    return 'n' + QByteArray::number(value, 'g', 12);
}

QByteArray textKey(QByteArrayView utf8)
{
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
    case Cell::Type::Null:
        break;
    }
    return {};
}

QByteArray keyOf(sqlite3_value *value)
{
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
// Files

/// The file `name` of `folder`, the folder taken from the current directory when relative. When no
/// file of that exact name exists, one whose name differs only in letter case is taken, as the
/// original drivers on case-blind file systems would find it.
QString resolveFile(const QString &folder, const QString &name)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString exact = QDir::cleanPath(dir.absoluteFilePath(name));
    if (QFileInfo::exists(exact) || name.contains(u'/'))
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir::cleanPath(dir.absoluteFilePath(entry));
    }
    return exact;
}

QString dbaseFileName(const QString &baseName)
{
    if (baseName.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
        return baseName;
    return baseName + QStringLiteral(".dbf");
}

// ---------------------------------------------------------------------------------------------
// dBASE

/// Errors that shapelib reports through its hook, kept for the message of the failing call.
thread_local std::string gShapelibError;

void captureShapelibError(const char *message)
{
    gShapelibError = message ? message : "";
}

struct DbfCloser
{
    void operator()(DBFHandle handle) const { DBFClose(handle); }
};
using DbfPtr = std::unique_ptr<DBFInfo, DbfCloser>;

struct DbfField
{
    QString name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;
};

/// An open .dbf with its fields, checked so that no field reaches beyond a record and no record
/// beyond the end of the file.
struct DbfFile
{
    DbfPtr handle;
    std::vector<DbfField> fields;
    int recordCount = 0;
};

quint32 littleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 littleEndian16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | u[1] << 8);
}

// shapelib reads through these hooks from a copy of the file taken in one read: one system call
// per query instead of a seek and a read per record, and a consistent picture of a file that
// another program may be writing meanwhile.

/// A file held in memory for shapelib.
struct MemoryFile
{
    QByteArray data;
    qint64 position = 0;
};

/// The bytes already read for the file that the next open names (so the .dbf is read only once).
thread_local const QByteArray *gPreparedData = nullptr;
thread_local QByteArray gPreparedName;

MemoryFile *memoryFile(SAFile file)
{
    return reinterpret_cast<MemoryFile *>(file);
}

SAFile memoryOpen(const char *fileName, const char *access)
{
    if (std::strpbrk(access, "wa+"))
        return nullptr; // read only
    auto file = std::make_unique<MemoryFile>();
    if (gPreparedData && QByteArrayView(fileName).compare(gPreparedName, Qt::CaseInsensitive) == 0) {
        file->data = *gPreparedData; // shared, not copied
    } else {
        QFile disk(QFile::decodeName(fileName));
        if (!disk.open(QIODevice::ReadOnly))
            return nullptr;
        file->data = disk.readAll();
    }
    return reinterpret_cast<SAFile>(file.release());
}

SAOffset memoryRead(void *buffer, SAOffset size, SAOffset count, SAFile handle)
{
    MemoryFile *file = memoryFile(handle);
    if (size == 0 || file->position >= file->data.size())
        return 0;
    const SAOffset available = SAOffset(file->data.size() - file->position) / size;
    const SAOffset whole = std::min(count, available);
    std::memcpy(buffer, file->data.constData() + file->position, whole * size);
    file->position += qint64(whole * size);
    return whole;
}

SAOffset memoryWrite(void *, SAOffset, SAOffset, SAFile)
{
    return 0;
}

SAOffset memorySeek(SAFile handle, SAOffset offset, int whence)
{
    MemoryFile *file = memoryFile(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->data.size();
    const qint64 target = base + qint64(offset);
    if (target < 0)
        return SAOffset(-1);
    file->position = target;
    return 0;
}

SAOffset memoryTell(SAFile handle)
{
    return SAOffset(memoryFile(handle)->position);
}

int memoryFlush(SAFile)
{
    return 0;
}

int memoryClose(SAFile handle)
{
    delete memoryFile(handle);
    return 0;
}

int memoryRemove(const char *)
{
    return -1;
}

double cLocaleAtof(const char *text)
{
    return QByteArray(text).trimmed().toDouble();
}

bool openDbf(const QString &path, DbfFile &file, QString *error)
{
    const auto damaged = [&](const QString &why) {
        *error = QStringLiteral("The dBASE table '%1' is damaged: %2").arg(path, why);
        return false;
    };

    QFile disk(path);
    if (!disk.exists()) {
        *error = QStringLiteral("The dBASE table '%1' was not found").arg(path);
        return false;
    }
    if (!disk.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The dBASE table '%1' could not be opened: %2").arg(path, disk.errorString());
        return false;
    }
    const QByteArray data = disk.readAll();
    disk.close();

    // shapelib trusts the header; check it against the bytes first so that a short or garbled file
    // gives a clear error instead of reads past the end.
    const qint64 size = data.size();
    if (size < 32)
        return damaged(QStringLiteral("the file is shorter than a dBASE header"));
    const qint64 records = littleEndian32(data.constData() + 4);
    const qint64 headerLength = littleEndian16(data.constData() + 8);
    const qint64 recordLength = littleEndian16(data.constData() + 10);
    if (headerLength < 33 || recordLength < 1)
        return damaged(QStringLiteral("the header is not a dBASE header"));
    if (size < headerLength)
        return damaged(QStringLiteral("the field descriptions are cut off"));
    if (records > (size - headerLength) / recordLength) {
        return damaged(QStringLiteral("the header announces %1 records but the file holds %2")
                           .arg(records)
                           .arg((size - headerLength) / recordLength));
    }

    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = memoryOpen;
    hooks.FRead = memoryRead;
    hooks.FWrite = memoryWrite;
    hooks.FSeek = memorySeek;
    hooks.FTell = memoryTell;
    hooks.FFlush = memoryFlush;
    hooks.FClose = memoryClose;
    hooks.Remove = memoryRemove;
    hooks.Error = captureShapelibError;
    hooks.Atof = cLocaleAtof;
    gShapelibError.clear();
    const QByteArray encodedPath = QFile::encodeName(path);
    gPreparedData = &data;
    gPreparedName = encodedPath;
    file.handle.reset(DBFOpenLL(encodedPath.constData(), "rb", &hooks));
    gPreparedData = nullptr;
    if (!file.handle) {
        return damaged(gShapelibError.empty() ? QStringLiteral("shapelib cannot read it")
                                              : QString::fromStdString(gShapelibError));
    }
    DBFInfo *info = file.handle.get();
    if (info->nRecordLength != recordLength || info->nRecords != records)
        return damaged(QStringLiteral("the header is not a dBASE header"));
    file.recordCount = info->nRecords;
    const int fieldCount = DBFGetFieldCount(info);
    file.fields.clear();
    file.fields.reserve(std::size_t(std::max(fieldCount, 0)));
    for (int i = 0; i < fieldCount; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(info, i, name, &width, &decimals);
        DbfField field;
        field.name = toQString(QByteArrayView(name, qsizetype(std::strlen(name))));
        field.type = DBFGetNativeFieldType(info, i);
        field.width = width;
        field.decimals = decimals;
        field.offset = info->panFieldOffset[i];
        if (field.offset < 1 || width < 0 || field.offset + width > recordLength)
            return damaged(QStringLiteral("the field '%1' reaches beyond the record").arg(field.name));
        if (field.name.isEmpty())
            return damaged(QStringLiteral("field %1 has no name").arg(i + 1));
        file.fields.push_back(field);
    }
    return true;
}

QString dbaseDeclaredType(const DbfField &field)
{
    switch (field.type) {
    case 'N':
        return field.decimals > 0 ? kDoubleType : kIntegerType;
    case 'F':
        return kDoubleType;
    case 'D':
        return QStringLiteral("DATE");
    case 'L':
        return QStringLiteral("BOOLEAN");
    case 'C':
        return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(field.width);
    default:
        return kTextType;
    }
}

Cell dbaseCell(const char *record, const DbfField &field)
{
    const QByteArrayView raw(record + field.offset, field.width);
    switch (field.type) {
    case 'C': {
        // Leading blanks belong to the text; the padding after it does not.
        qsizetype end = raw.size();
        while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0'))
            --end;
        if (end == 0)
            return {};
        return Cell::ofText(toUtf8(raw.first(end)));
    }
    case 'N':
    case 'F': {
        const QByteArrayView v = trimmed(raw);
        bool whole = false;
        if (v.isEmpty() || !isNumber(v, &whole))
            return {}; // blank, or '*' for a value that did not fit
        return numberCell(v, field.type == 'N' && field.decimals == 0 && whole);
    }
    case 'D': {
        const QByteArrayView v = trimmed(raw);
        if (v.size() != 8)
            return {};
        bool ok = false;
        const int year = v.first(4).toInt(&ok);
        if (!ok)
            return {};
        const int month = v.sliced(4, 2).toInt(&ok);
        if (!ok)
            return {};
        const int day = v.sliced(6, 2).toInt(&ok);
        if (!ok || !QDate::isValid(year, month, day))
            return {};
        return Cell::ofText(QDate(year, month, day).toString(Qt::ISODate).toUtf8());
    }
    case 'L': {
        const QByteArrayView v = trimmed(raw);
        if (v.isEmpty())
            return {};
        switch (v.front()) {
        case 'T': case 't': case 'Y': case 'y':
            return Cell::ofInteger(1);
        case 'F': case 'f': case 'N': case 'n':
            return Cell::ofInteger(0);
        default:
            return {};
        }
    }
    default: {
        const QByteArrayView v = trimmed(raw);
        if (v.isEmpty())
            return {};
        return Cell::ofText(toUtf8(v));
    }
    }
}

bool readDbaseSchema(const QString &path, std::vector<ColumnDef> &columns, double &rows, QString *error)
{
    DbfFile file;
    if (!openDbf(path, file, error))
        return false;
    if (file.fields.empty()) {
        *error = QStringLiteral("The dBASE table '%1' has no fields").arg(path);
        return false;
    }
    columns.clear();
    for (const DbfField &field : file.fields)
        columns.push_back({field.name, dbaseDeclaredType(field)});
    rows = file.recordCount;
    return true;
}

bool loadDbase(const QString &path, const std::vector<ColumnDef> &columns, LoadedTable &table, QString *error)
{
    DbfFile file;
    if (!openDbf(path, file, error))
        return false;
    // Columns are found by name each time: the file may have been rewritten with its fields in
    // another order since the table was attached.
    std::vector<const DbfField *> fieldOfColumn;
    for (const ColumnDef &column : columns) {
        const DbfField *found = nullptr;
        for (const DbfField &field : file.fields) {
            if (field.name.compare(column.name, Qt::CaseInsensitive) == 0) {
                found = &field;
                break;
            }
        }
        if (!found) {
            *error = QStringLiteral("The dBASE table '%1' has no field '%2' any more").arg(path, column.name);
            return false;
        }
        fieldOfColumn.push_back(found);
    }
    table.rows.clear();
    table.rowids.clear();
    table.rows.reserve(std::size_t(file.recordCount));
    table.rowids.reserve(std::size_t(file.recordCount));
    gShapelibError.clear();
    for (int record = 0; record < file.recordCount; ++record) {
        const char *tuple = DBFReadTuple(file.handle.get(), record);
        if (!tuple) {
            *error = QStringLiteral("The dBASE table '%1' is damaged: record %2 cannot be read%3")
                         .arg(path, QString::number(record + 1),
                              gShapelibError.empty()
                                  ? QString()
                                  : QStringLiteral(" (%1)").arg(QString::fromStdString(gShapelibError)));
            return false;
        }
        if (tuple[0] == '*')
            continue; // deleted
        Row row;
        row.reserve(fieldOfColumn.size());
        for (const DbfField *field : fieldOfColumn)
            row.push_back(dbaseCell(tuple, *field));
        table.rows.push_back(std::move(row));
        table.rowids.push_back(record + 1);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Delimited text

struct TextField
{
    QByteArray value;
    bool quoted = false;
};
using TextRecord = std::vector<TextField>;

/// Splits delimited text into records of fields. Quoted values may hold commas, quotes (doubled)
/// and line breaks. Blank lines are skipped.
bool parseDelimited(const QByteArray &data, const QString &path, std::vector<TextRecord> &records, QString *error)
{
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype n = data.size();
    int line = 1;
    const auto atLineEnd = [&](qsizetype k) { return k >= n || data[k] == '\r' || data[k] == '\n'; };
    const auto skipLineEnd = [&] {
        if (i < n && data[i] == '\r')
            ++i;
        if (i < n && data[i] == '\n')
            ++i;
        ++line;
    };
    while (i < n) {
        if (data[i] == '\r' || data[i] == '\n') {
            skipLineEnd();
            continue;
        }
        TextRecord record;
        for (;;) {
            while (i < n && (data[i] == ' ' || data[i] == '\t'))
                ++i;
            TextField field;
            if (i < n && data[i] == '"') {
                field.quoted = true;
                const int startLine = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    const char c = data[i++];
                    if (c == '"') {
                        if (i < n && data[i] == '"') {
                            field.value += '"';
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    field.value += c;
                }
                if (!closed) {
                    *error = QStringLiteral("The text table '%1' is damaged: the quote opened on line %2 is never closed")
                                 .arg(path, QString::number(startLine));
                    return false;
                }
                // Anything between the closing quote and the next comma is kept, blanks aside.
                const qsizetype restBegin = i;
                while (i < n && data[i] != ',' && !atLineEnd(i))
                    ++i;
                field.value += trimmed(QByteArrayView(data).sliced(restBegin, i - restBegin)).toByteArray();
            } else {
                const qsizetype begin = i;
                while (i < n && data[i] != ',' && !atLineEnd(i))
                    ++i;
                field.value = trimmed(QByteArrayView(data).sliced(begin, i - begin)).toByteArray();
            }
            record.push_back(std::move(field));
            if (i < n && data[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        records.push_back(std::move(record));
        if (i < n)
            skipLineEnd();
    }
    return true;
}

bool readTextFile(const QString &path, std::vector<TextRecord> &records, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("The text table '%1' was not found").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The text table '%1' could not be opened: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    if (!parseDelimited(data, path, records, error))
        return false;
    if (records.empty()) {
        *error = QStringLiteral("The text table '%1' has no header line").arg(path);
        return false;
    }
    return true;
}

QStringList textColumnNames(const TextRecord &header)
{
    QStringList names;
    for (std::size_t i = 0; i < header.size(); ++i) {
        QString name = toQString(header[i].value);
        const QString positional = QStringLiteral("F%1").arg(i + 1);
        if (name.isEmpty() || names.contains(name, Qt::CaseInsensitive))
            name = positional;
        names << name;
    }
    return names;
}

bool readTextSchema(const QString &path, std::vector<ColumnDef> &columns, double &rows, QString *error)
{
    std::vector<TextRecord> records;
    if (!readTextFile(path, records, error))
        return false;
    const QStringList names = textColumnNames(records.front());
    columns.clear();
    for (qsizetype c = 0; c < names.size(); ++c) {
        bool numeric = true;
        bool whole = true;
        for (std::size_t r = 1; r < records.size() && numeric; ++r) {
            if (std::size_t(c) >= records[r].size())
                continue;
            const TextField &field = records[r][std::size_t(c)];
            if (!field.quoted && field.value.isEmpty())
                continue;
            bool valueWhole = false;
            if (field.quoted || !isNumber(field.value, &valueWhole)) {
                numeric = false;
                break;
            }
            if (!valueWhole || numberCell(field.value, true).type != Cell::Type::Integer)
                whole = false;
        }
        columns.push_back({names[c], !numeric ? kTextType : whole ? kIntegerType : kDoubleType});
    }
    rows = double(records.size() - 1);
    return true;
}

bool loadText(const QString &path, const std::vector<ColumnDef> &columns, LoadedTable &table, QString *error)
{
    std::vector<TextRecord> records;
    if (!readTextFile(path, records, error))
        return false;
    const QStringList names = textColumnNames(records.front());
    std::vector<qsizetype> fieldOfColumn;
    for (const ColumnDef &column : columns) {
        const qsizetype found = names.indexOf(column.name);
        qsizetype index = found;
        if (index < 0) {
            for (qsizetype k = 0; k < names.size(); ++k) {
                if (names[k].compare(column.name, Qt::CaseInsensitive) == 0) {
                    index = k;
                    break;
                }
            }
        }
        if (index < 0) {
            *error = QStringLiteral("The text table '%1' has no column '%2' any more").arg(path, column.name);
            return false;
        }
        fieldOfColumn.push_back(index);
    }
    table.rows.clear();
    table.rowids.clear();
    table.rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        Row row;
        row.reserve(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const qsizetype index = fieldOfColumn[c];
            if (std::size_t(index) >= records[r].size()) {
                row.emplace_back();
                continue;
            }
            const TextField &field = records[r][std::size_t(index)];
            if (!field.quoted && field.value.isEmpty()) {
                row.emplace_back();
            } else if (!field.quoted && columns[c].declaredType != kTextType && isNumber(field.value)) {
                row.push_back(numberCell(field.value, columns[c].declaredType == kIntegerType));
            } else {
                row.push_back(Cell::ofText(toUtf8(field.value)));
            }
        }
        table.rows.push_back(std::move(row));
        table.rowids.push_back(sqlite3_int64(r));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The virtual-table modules

enum class SourceKind { Dbase, Text };
const SourceKind kDbaseKind = SourceKind::Dbase;
const SourceKind kTextKind = SourceKind::Text;

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString quoteLiteral(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

/// A module argument as SQLite hands it over (the raw token), without its quotes.
QString moduleArgument(const char *raw)
{
    QString text = QString::fromUtf8(raw).trimmed();
    if (text.size() >= 2) {
        const QChar first = text.front();
        const QChar last = text.back();
        if ((first == u'\'' && last == u'\'') || (first == u'"' && last == u'"')) {
            text = text.mid(1, text.size() - 2);
            text.replace(QString(2, first), QString(first));
        } else if (first == u'[' && last == u']') {
            text = text.mid(1, text.size() - 2);
        }
    }
    return text;
}

struct AttachedTable : sqlite3_vtab
{
    SourceKind kind = SourceKind::Dbase;
    QString folder;
    QString source;
    std::vector<ColumnDef> columns;
    bool unavailable = false; // the file could not be read when the database was opened
    double estimatedRows = 1000;

    QString path() const
    {
        return resolveFile(folder, kind == SourceKind::Dbase ? dbaseFileName(source) : source);
    }

    bool readSchema(QString *error)
    {
        return kind == SourceKind::Dbase ? readDbaseSchema(path(), columns, estimatedRows, error)
                                         : readTextSchema(path(), columns, estimatedRows, error);
    }

    bool load(LoadedTable &table, QString *error) const
    {
        return kind == SourceKind::Dbase ? loadDbase(path(), columns, table, error)
                                         : loadText(path(), columns, table, error);
    }

    int fail(const QString &message)
    {
        sqlite3_free(zErrMsg);
        zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
        return SQLITE_ERROR;
    }

    /// Why a table that connected without its file cannot be read now.
    QString unavailableMessage() const
    {
        std::vector<ColumnDef> current;
        double rows = 0;
        QString error;
        const bool readable = kind == SourceKind::Dbase ? readDbaseSchema(path(), current, rows, &error)
                                                        : readTextSchema(path(), current, rows, &error);
        if (!readable)
            return error;
        return QStringLiteral("The table over '%1' was opened while the file could not be read; "
                              "open the database again to use it").arg(path());
    }
};

struct AttachedCursor : sqlite3_vtab_cursor
{
    bool loaded = false;
    LoadedTable table;
    std::unordered_map<int, QHash<QByteArray, std::vector<int>>> indexes;
    const std::vector<int> *candidates = nullptr; // rows of an equality lookup; all rows when null
    std::size_t position = 0;

    std::size_t count() const { return candidates ? candidates->size() : table.rows.size(); }
    std::size_t current() const { return candidates ? std::size_t((*candidates)[position]) : position; }
};

const std::vector<int> kNoRows;

AttachedTable *tableOf(sqlite3_vtab *vtab)
{
    return static_cast<AttachedTable *>(vtab);
}

AttachedCursor *cursorOf(sqlite3_vtab_cursor *cursor)
{
    return static_cast<AttachedCursor *>(cursor);
}

int setError(char **pzErr, const QString &message)
{
    *pzErr = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

/// xCreate and xConnect. Creating needs a readable file; connecting an existing table does not, so
/// a table whose file went away can still be dropped or replaced.
int connectTable(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out,
                 char **pzErr, bool creating)
{
    const auto kind = *static_cast<const SourceKind *>(aux);
    const char *moduleName = kind == SourceKind::Dbase ? "korvis_dbase" : "korvis_text";
    if (argc != 5) {
        return setError(pzErr, QStringLiteral("%1 takes two arguments: the folder and the %2")
                                   .arg(QLatin1StringView(moduleName),
                                        kind == SourceKind::Dbase ? QStringLiteral("table name")
                                                                  : QStringLiteral("file name")));
    }
    auto table = std::make_unique<AttachedTable>();
    table->kind = kind;
    table->folder = moduleArgument(argv[3]);
    table->source = moduleArgument(argv[4]);
    if (table->source.isEmpty())
        return setError(pzErr, QStringLiteral("%1: the table name is empty").arg(QLatin1StringView(moduleName)));

    QString error;
    if (!table->readSchema(&error)) {
        if (creating)
            return setError(pzErr, error);
        table->unavailable = true;
        table->columns = {{QStringLiteral("unavailable"), kTextType}};
    }

    QStringList definitions;
    for (const ColumnDef &column : table->columns)
        definitions << quoteIdentifier(column.name) + u' ' + column.declaredType;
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
    return connectTable(db, aux, argc, argv, out, pzErr, true);
}

int xConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **pzErr)
{
    return connectTable(db, aux, argc, argv, out, pzErr, false);
}

int xDisconnect(sqlite3_vtab *vtab)
{
    sqlite3_free(vtab->zErrMsg);
    delete tableOf(vtab);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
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

int xOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    *out = new AttachedCursor();
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor *cursor)
{
    delete cursorOf(cursor);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv)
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
        cursor->indexes.clear();
    }
    cursor->position = 0;
    cursor->candidates = nullptr;
    if (idxNum > 0 && argc >= 1) {
        const int column = idxNum - 1;
        const QByteArray key = keyOf(argv[0]);
        if (key.isEmpty()) {
            cursor->candidates = &kNoRows;
            return SQLITE_OK;
        }
        auto it = cursor->indexes.find(column);
        if (it == cursor->indexes.end()) {
            QHash<QByteArray, std::vector<int>> index;
            for (std::size_t r = 0; r < cursor->table.rows.size(); ++r) {
                const Row &row = cursor->table.rows[r];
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

int xNext(sqlite3_vtab_cursor *base)
{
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
        sqlite3_result_text(context, cell.text.constData(), int(cell.text.size()), SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid)
{
    const AttachedCursor *cursor = cursorOf(base);
    *rowid = cursor->table.rowids[cursor->current()];
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module module;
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
    return schema.isEmpty() ? QString() : quoteIdentifier(schema) + u'.';
}

} // namespace

void registerAttachedTableModules(sqlite3 *db)
{
    sqlite3_create_module_v2(db, "korvis_dbase", &kModule, const_cast<SourceKind *>(&kDbaseKind), nullptr);
    sqlite3_create_module_v2(db, "korvis_text", &kModule, const_cast<SourceKind *>(&kTextKind), nullptr);
}

QString dbaseTableSql(const QString &tableName, const QString &folder, const QString &baseName, const QString &schema)
{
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
        const QString tableName = QFileInfo(fileName).completeBaseName();
        if (tableName.isEmpty())
            continue;
        sqlite3_stmt *probe = nullptr;
        bool exists = false;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE", -1, &probe,
                               nullptr) == SQLITE_OK) {
            const QByteArray name = tableName.toUtf8();
            sqlite3_bind_text(probe, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            exists = sqlite3_step(probe) == SQLITE_ROW;
        }
        sqlite3_finalize(probe);
        if (exists)
            continue;
        const QByteArray sql = dbaseTableSql(tableName, folder, fileName, QStringLiteral("temp")).toUtf8();
        char *message = nullptr;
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
