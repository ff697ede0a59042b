/*
 * Reads a whole dBASE file into memory, checks its header against the bytes, and only then lets
 * shapelib parse the field descriptions, through file hooks that serve those same bytes from
 * memory. open() points the thread-local gPreparedData at the buffer just for the DBFOpenLL call,
 * cross-checks shapelib's result against its own header reading, and then keeps the buffer in
 * mData. After that, raw() slices field bytes out of mData, and value(), textUtf8() and decode()
 * turn them into typed values under one code-page rule. Every accessor needs a successful open()
 * and record and field indices in range.
 */
#include "platform/data/dbasetable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace korvis::data {

namespace {

// shapelib reads the header through these hooks from the bytes already in memory, so the file is
// read once, with one system call, and never past what was checked.

struct MemoryFile
{
    // position may lie past the end of data after a seek; reads there return nothing.
    QByteArray data;
    qint64 position = 0;
};

// Non-null only while open() runs DBFOpenLL. Being thread-local, tables opened on different
// threads at once never see each other's bytes.
thread_local const QByteArray *gPreparedData = nullptr;
thread_local QByteArray gPreparedName;
// Holds the last message shapelib passed to hooks.Error. open() clears it before each parse, so a
// message always belongs to the current file.
thread_local std::string gShapelibError;

MemoryFile *memoryFile(SAFile file)
{
    return reinterpret_cast<MemoryFile *>(file);
}

SAFile memoryOpen(const char *fileName, const char *access)
{
    // Read only, and only the file already read: the code page file is read by us, with a bound.
    if (std::strpbrk(access, "wa+") || !gPreparedData || QByteArrayView(fileName) != QByteArrayView(gPreparedName))
        return nullptr;
    // Ownership passes to shapelib through the opaque handle until memoryClose deletes it.
    auto file = std::make_unique<MemoryFile>();
    file->data = *gPreparedData; // shared, not copied
    return reinterpret_cast<SAFile>(file.release());
}

SAOffset memoryRead(void *buffer, SAOffset size, SAOffset count, SAFile handle)
{
    MemoryFile *file = memoryFile(handle);
    // The size check keeps the division below from dividing by zero; a position at or past the end
    // reads nothing.
    if (size == 0 || file->position >= file->data.size())
        return 0;
    // Only whole items are copied, like fread. With 10 bytes left, size 4 and count 3, available
    // is 2, so 8 bytes are copied and 2 is returned.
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

// Seeks from the start, the current position or the end. A negative target fails with -1 and
// leaves the position as it was; a target past the end is allowed.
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

void captureShapelibError(const char *message)
{
    gShapelibError = message ? message : "";
}

double cLocaleAtof(const char *text)
{
    return QByteArray(text).trimmed().toDouble();
}

// Lets the unique_ptr in open() close the handle on every return, the damaged ones included.
struct DbfCloser
{
    void operator()(DBFHandle handle) const { DBFClose(handle); }
};

// Independent of the host's byte order: bytes 01 02 00 00 give 513.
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

bool isBlank(char c)
{
    // NUL counts as padding as well as blanks.
    return c == ' ' || c == '\t' || c == '\0';
}

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype begin = 0;
    qsizetype end = v.size();
    while (begin < end && isBlank(v[begin]))
        ++begin;
    while (end > begin && isBlank(v[end - 1]))
        --end;
    return v.sliced(begin, end - begin);
}

/// A text value without its padding: trailing blanks (and NULs) go, leading blanks stay.
QByteArrayView textPart(QByteArrayView v)
{
    qsizetype end = v.size();
    while (end > 0 && isBlank(v[end - 1]))
        --end;
    return v.first(end);
}

/// The `.cpg` file beside a table, found without regard to the case of its name.
QString codePageFile(const QString &dbfPath)
{
    const QFileInfo info(dbfPath);
    const QString base = info.completeBaseName();
    // The extension is tried in these three spellings, in this order, and the first that exists
    // wins; an empty string means none.
    for (const char *ext : {".cpg", ".CPG", ".Cpg"}) {
        const QString candidate = info.dir().filePath(base + QLatin1StringView(ext));
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

DbaseTable::DbaseTable() = default;
DbaseTable::~DbaseTable() = default;
DbaseTable::DbaseTable(DbaseTable &&) noexcept = default;
DbaseTable &DbaseTable::operator=(DbaseTable &&) noexcept = default;

DbaseKind DbaseTable::kindOf(char nativeType, int width, int decimals)
{
    switch (nativeType) {
    case 'N':
        // Up to 18 digits always fits a qint64, sign included. A 19-digit field can exceed
        // 9223372036854775807, so it is read as Double, as is any N with decimals.
        return decimals == 0 && width <= 18 ? DbaseKind::Integer : DbaseKind::Double;
    case 'F':
        return DbaseKind::Double;
    case 'D':
        return DbaseKind::Date;
    case 'L':
        return DbaseKind::Boolean;
    default:
        return DbaseKind::Text;
    }
}

QDate DbaseTable::parseDate(QByteArrayView text)
{
    const QByteArrayView t = trimmed(text);
    // An eight-character text is only read as YYYYMMDD, so a month 13 there gives an invalid date
    // with no fallback to the other formats.
    if (t.size() == 8) {
        for (char c : t) {
            if (c < '0' || c > '9')
                return {};
        }
        const int year = t.first(4).toInt();
        const int month = t.sliced(4, 2).toInt();
        const int day = t.sliced(6, 2).toInt();
        return QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
    }
    const QString s = QString::fromLatin1(t);
    for (const char *format : {"yyyy-MM-dd", "M/d/yyyy"}) {
        const QDate d = QDate::fromString(s, QLatin1StringView(format));
        if (d.isValid())
            return d;
    }
    return {};
}

// Example: "-.5e3" passes, with 1 digit and an exponent, so whole is false. "." (no digits), "1e"
// (no exponent digits) and the empty view all fail.
bool DbaseTable::isDecimalNumber(QByteArrayView v, bool *whole)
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
    bool isWhole = true;
    if (i < n && v[i] == '.') {
        isWhole = false;
        ++i;
        while (i < n && v[i] >= '0' && v[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (v[i] == 'e' || v[i] == 'E')) {
        isWhole = false;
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
    if (whole)
        *whole = isWhole;
    return true;
}

bool DbaseTable::parseNumber(QByteArrayView text, double *value, qint64 *integer, bool *whole)
{
    QByteArrayView v = trimmed(text);
    bool isWhole = true;
    if (!isDecimalNumber(v, &isWhole))
        return false;
    // std::from_chars rejects a leading '+', which isDecimalNumber allows.
    if (!v.isEmpty() && v.front() == '+')
        v = v.sliced(1);
    const char *begin = v.data();
    const char *end = begin + v.size();
    double real = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, real);
    if (ec != std::errc() || ptr != end || !std::isfinite(real))
        return false;
    *value = real;
    if (whole) {
        *whole = false;
        // A whole number too large for qint64 still yields its double: "12345678901234567890" sets
        // value but leaves whole false. Without `integer`, whole also stays false.
        if (isWhole && integer) {
            const auto [iptr, iec] = std::from_chars(begin, end, *integer);
            *whole = iec == std::errc() && iptr == end;
        }
    }
    return true;
}

int DbaseTable::codePageIsUtf8(QByteArrayView cpg)
{
    // Example: "utf-8" normalizes to "UTF8" and gives 1; "ISO 8859-1" becomes "ISO88591" and gives
    // 0.
    QByteArray name = trimmed(cpg).toByteArray().toUpper();
    name.replace("-", "").replace("_", "").replace(" ", "");
    if (name == "UTF8" || name == "65001")
        return 1;
    if (name == "88591" || name == "ISO88591" || name == "LATIN1" || name == "1252" || name == "CP1252"
        || name == "WINDOWS1252" || name == "ANSI1252" || name == "ANSI")
        return 0;
    return -1;
}

bool DbaseTable::open(const QString &path, QString *error)
{
    const auto damaged = [&](const QString &why) {
        *error = QStringLiteral("The dBASE table '%1' is damaged: %2").arg(path, why);
        return false;
    };
    // State is reset first, so a failed open leaves a table with no fields or records.
    mPath = path;
    mData.clear();
    mFields.clear();
    mFieldByName.clear();
    mRecordCount = 0;

    QFile disk(path);
    if (!disk.exists()) {
        *error = QStringLiteral("The dBASE table '%1' was not found").arg(path);
        return false;
    }
    if (!disk.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The dBASE table '%1' could not be opened: %2").arg(path, disk.errorString());
        return false;
    }
    QByteArray data = disk.readAll();
    disk.close();

    // shapelib trusts the header; check it against the bytes first, so that a short or garbled
    // file is reported instead of read past its end or made to allocate what it does not hold.
    const qint64 size = data.size();
    if (size < 32)
        return damaged(QStringLiteral("%1 bytes are shorter than a dBASE header").arg(size));
    // Record count at byte 4 (32 bits); header length at 8 and record length at 10 (16 bits each),
    // all little-endian.
    const qint64 records = littleEndian32(data.constData() + 4);
    const qint64 headerLength = littleEndian16(data.constData() + 8);
    const qint64 recordLength = littleEndian16(data.constData() + 10);
    // A header shorter than 33 bytes cannot hold even the fixed 32 bytes plus one more.
    if (headerLength < 33 || recordLength < 1)
        return damaged(QStringLiteral("the header is not a dBASE header"));
    if (size < headerLength)
        return damaged(QStringLiteral("the field descriptions are cut off"));
    // Dividing instead of multiplying avoids overflow. With 1000 bytes, a 100-byte header and
    // 50-byte records, at most 18 records fit, so a header announcing 19 is damaged.
    if (records > (size - headerLength) / recordLength) {
        return damaged(QStringLiteral("the header announces %1 records of %2 bytes, the file holds %3")
                           .arg(records)
                           .arg(recordLength)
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
    // Set only around DBFOpenLL and reset right after, so memoryOpen refuses any later open.
    gPreparedData = &data;
    gPreparedName = encodedPath;
    std::unique_ptr<DBFInfo, DbfCloser> handle(DBFOpenLL(encodedPath.constData(), "rb", &hooks));
    gPreparedData = nullptr;
    if (!handle) {
        return damaged(gShapelibError.empty() ? QStringLiteral("it cannot be read as a dBASE table")
                                              : QString::fromStdString(gShapelibError));
    }
    DBFInfo *info = handle.get();
    // shapelib's own reading of the header must agree with the one checked above.
    if (info->nRecordLength != recordLength || info->nRecords != records)
        return damaged(QStringLiteral("the header is not a dBASE header"));

    // The code page first, then the texts themselves.
    int utf8 = -1;
    // utf8 stays -1 (undecided) when there is no `.cpg`, when it cannot be opened, or when it
    // names an unknown page; known is true only for a recognized page.
    bool known = false;
    if (const QString cpgPath = codePageFile(path); !cpgPath.isEmpty()) {
        QFile cpg(cpgPath);
        if (cpg.open(QIODevice::ReadOnly))
            utf8 = codePageIsUtf8(cpg.read(64));
        known = utf8 >= 0;
    }

    const int fieldCount = DBFGetFieldCount(info);
    std::vector<QByteArray> rawNames;
    mFields.reserve(std::size_t(std::max(fieldCount, 0)));
    for (int i = 0; i < fieldCount; ++i) {
        // Zero-filled so the name stays terminated whatever shapelib copies into it.
        char fieldName[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(info, i, fieldName, &width, &decimals);
        DbaseField field;
        field.nativeType = DBFGetNativeFieldType(info, i);
        field.width = width;
        field.decimals = decimals;
        field.offset = info->panFieldOffset[i];
        field.kind = kindOf(field.nativeType, width, decimals);
        rawNames.emplace_back(trimmed(QByteArrayView(fieldName, qsizetype(std::strlen(fieldName)))).toByteArray());
        // Offset 0 is the deletion mark. With a record length of 20, offset 15 and width 6 end at
        // 21, so the field is rejected.
        if (field.offset < 1 || width < 1 || field.offset + width > recordLength)
            return damaged(QStringLiteral("field %1 reaches beyond the record").arg(i + 1));
        if (rawNames.back().isEmpty())
            return damaged(QStringLiteral("field %1 has no name").arg(i + 1));
        mFields.push_back(field);
    }
    // Moved only after every check passes. The detection below reads through raw(), which needs
    // mData and the lengths already set.
    mData = std::move(data);
    mHeaderLength = headerLength;
    mRecordLength = recordLength;
    mRecordCount = int(records);

    // Without a known code page, UTF-8 is chosen only when some text has a byte above 127 and
    // every such text is valid UTF-8. Pure ASCII gives Latin-1, which decodes ASCII identically.
    // The scan stops at the first invalid text.
    if (utf8 < 0) {
        bool sawHighByte = false;
        bool valid = true;
        const auto look = [&](QByteArrayView bytes) {
            for (char c : bytes) {
                if (static_cast<unsigned char>(c) > 127) {
                    sawHighByte = true;
                    valid = valid && bytes.isValidUtf8();
                    return;
                }
            }
        };
        for (const QByteArray &fieldName : rawNames)
            look(fieldName);
        for (int r = 0; r < mRecordCount && valid; ++r) {
            for (int f = 0; f < int(mFields.size()) && valid; ++f) {
                if (mFields[std::size_t(f)].kind == DbaseKind::Text)
                    look(textPart(raw(r, f)));
            }
        }
        utf8 = sawHighByte && valid ? 1 : 0;
    }
    mUtf8 = utf8 == 1;
    mCodePageKnown = known;
    // Names are decoded after mUtf8 and mCodePageKnown are set, since decode() reads both.
    for (std::size_t i = 0; i < mFields.size(); ++i)
        mFields[i].name = decode(rawNames[i]);
    // The first field of a name wins, as a search through the fields in order would find it.
    for (std::size_t i = mFields.size(); i-- > 0;)
        mFieldByName.insert(mFields[i].name.toCaseFolded(), int(i));
    return true;
}

int DbaseTable::fieldIndex(const QString &name) const
{
    return mFieldByName.value(name.toCaseFolded(), -1);
}

QByteArrayView DbaseTable::raw(int record, int field) const
{
    const DbaseField &f = mFields[std::size_t(field)];
    // No bounds check: with a 65-byte header, 20-byte records and field offset 5, record 2 starts
    // at 65 + 40 + 5 = 110.
    return QByteArrayView(mData).sliced(mHeaderLength + qint64(record) * mRecordLength + f.offset, f.width);
}

bool DbaseTable::isDeleted(int record) const
{
    // Byte 0 of each record is the deletion mark, and '*' marks a deleted record.
    return mData.at(mHeaderLength + qint64(record) * mRecordLength) == '*';
}

QString DbaseTable::decode(QByteArrayView bytes) const
{
    // A known code page decides alone; otherwise each text is judged by itself, so one table may
    // mix both decodings.
    if (mCodePageKnown)
        return mUtf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray DbaseTable::textUtf8(int record, int field) const
{
    const QByteArrayView text = textPart(raw(record, field));
    if (text.isEmpty())
        return {};
    // Bytes already in the chosen encoding are returned as they are. An ASCII-only text needs no
    // conversion either, because Latin-1 and UTF-8 agree on it.
    if (mCodePageKnown ? mUtf8 : text.isValidUtf8())
        return text.toByteArray();
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 127)
            return QString::fromLatin1(text).toUtf8();
    }
    return text.toByteArray();
}

DbaseValue DbaseTable::value(int record, int field) const
{
    const DbaseField &f = mFields[std::size_t(field)];
    const QByteArrayView bytes = raw(record, field);
    DbaseValue v;
    switch (f.kind) {
    case DbaseKind::Text: {
        const QByteArrayView text = textPart(bytes);
        if (!text.isEmpty()) {
            v.type = DbaseValue::Type::Text;
            v.text = decode(text);
        }
        break;
    }
    case DbaseKind::Integer:
    case DbaseKind::Double: {
        bool whole = false;
        if (parseNumber(bytes, &v.real, &v.integer, &whole)) {
            // An Integer field holding "12.5", or a whole number beyond qint64, is returned as
            // Double with integer reset to 0.
            v.type = f.kind == DbaseKind::Integer && whole ? DbaseValue::Type::Integer : DbaseValue::Type::Double;
            if (v.type == DbaseValue::Type::Double)
                v.integer = 0;
        }
        break;
    }
    case DbaseKind::Date:
        v.date = parseDate(bytes);
        if (v.date.isValid())
            v.type = DbaseValue::Type::Date;
        break;
    case DbaseKind::Boolean: {
        const QByteArrayView t = trimmed(bytes);
        if (!t.isEmpty()) {
            // Only the first non-blank character counts; '?' or any other character leaves the
            // value Null.
            switch (t.front()) {
            case 'T': case 't': case 'Y': case 'y':
                v.type = DbaseValue::Type::Boolean;
                v.integer = 1;
                break;
            case 'F': case 'f': case 'N': case 'n':
                v.type = DbaseValue::Type::Boolean;
                v.integer = 0;
                break;
            default:
                break;
            }
        }
        break;
    }
    }
    return v;
}

} // namespace korvis::data
