/*
 * Checks shapefile main headers and the .shx record table before shapelib reads them, wraps
 * shapelib handles, and keeps error text per thread. The Error callback installed by hooks()
 * writes into one thread-local string, and noteReadError stores a system reason in a second one
 * that lastError prefers until clearError empties both. checkShpShx opens the .shp and then the
 * .shx, checks each 100-byte header, and walks the .shx's 8-byte entries, bounding each record and
 * the running total against the length the .shp declares. It hands back the spans and that length
 * only on success.
 */
#include "shapefileio.h"

#include "platform/common/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvis::map::shapefile {

namespace {

// Text from shapelib's error callback, kept per thread so concurrent readers do not see each
// other's messages.
thread_local QString tError;
thread_local QString tReadError;  // the system's reason for a failed read, kept over shapelib's

// The Error hook installed by hooks(); only the latest message is kept, trimmed of surrounding
// whitespace.
void captureError(const char *message)
{
    tError = QString::fromLocal8Bit(message).trimmed();
}

// Most significant byte first: bytes 00 00 01 00 give 256.
quint32 bigEndian32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Least significant byte first, as the header stores the shape type at offset 32: bytes 05 00 00
// 00 give 5.
quint32 littleEndian32(const uchar *p)
{
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

QString name(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The shape type numbers a header may carry; any other number makes checkMainHeader report the
// file as corrupt.
bool knownShapeType(quint32 type)
{
    switch (type) {
    case 0: case 1: case 3: case 5: case 8: case 11: case 13: case 15: case 18:
    case 21: case 23: case 25: case 28: case 31:
        return true;
    default:
        return false;
    }
}

/// Reads the 100-byte main header of a .shp or .shx; empty text when sound.
QString checkMainHeader(QFile &file, const QString &path, qint64 *declaredSize)
{
    // Checked first, so that a failure of the 100-byte read below can only be an I/O error and not
    // a short file.
    const qint64 size = file.size();
    if (size < 100)
        return QStringLiteral("%1 is truncated: %2 bytes, shorter than its 100-byte header").arg(name(path)).arg(size);
    uchar header[100];
    if (file.read(reinterpret_cast<char *>(header), 100) != 100)
        return QStringLiteral("%1 cannot be read: %2").arg(name(path), file.errorString());
    if (bigEndian32(header) != 9994)
        return QStringLiteral("%1 is not a shape file (bad file code)").arg(name(path));
    *declaredSize = qint64(bigEndian32(header + 24)) * 2;
    // The length at offset 24 counts 16-bit words and is doubled above: a stored 600 means 1200
    // bytes. A length smaller than the header itself is impossible.
    if (*declaredSize < 100)
        return QStringLiteral("%1 is corrupt: its header gives a length of %2 bytes").arg(name(path)).arg(*declaredSize);
    // A declared length past the real size means the file was cut short; a real file longer than
    // declared is accepted.
    if (*declaredSize > size)
        return QStringLiteral("%1 is truncated: %2 bytes of %3").arg(name(path)).arg(size).arg(*declaredSize);
    if (!knownShapeType(littleEndian32(header + 32)))
        return QStringLiteral("%1 is corrupt: unknown shape type %2").arg(name(path)).arg(littleEndian32(header + 32));
    // On success the file is left positioned just after the header, where checkShpShx reads the
    // .shx entries.
    return {};
}

} // namespace

SAHooks *hooks()
{
    // Built once per thread on the first call: shapelib's default hooks with only Error replaced.
    thread_local SAHooks h = [] {
        SAHooks result;
        SASetupDefaultHooks(&result);
        result.Error = captureError;
        return result;
    }();
    return &h;
}

QString lastError()
{
    // A system reason from noteReadError takes precedence over shapelib's own message.
    return tReadError.isEmpty() ? tError : tReadError;
}

void clearError()
{
    // Both strings must be emptied; otherwise a stale read error would keep masking later shapelib
    // messages.
    tError.clear();
    tReadError.clear();
}

void noteReadError(const QString &path, int error)
{
    tReadError = QStringLiteral("%1 cannot be read: %2").arg(name(path), systemErrorText(error));
}

ShpFile::ShpFile(const QString &shpPath, const char *access)
{
    // shapelib wants the path without extension and tries .shp/.SHP itself.
    QString base = shpPath;
    // For example "roads.SHP" becomes "roads"; a path with any other extension is passed on whole.
    if (base.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive))
        base.chop(4);
    // On failure mHandle stays null, which operator bool reports.
    mHandle = SHPOpenLL(QFile::encodeName(base).constData(), access, editHooks());
}

void ShpFile::close()
{
    if (mHandle)
        SHPClose(mHandle);
    // Nulling the handle means an explicit close followed by the destructor closes the file only
    // once.
    mHandle = nullptr;
}

DbfFile::DbfFile(const QString &dbfPath, const char *access)
{
    // Unlike ShpFile, the path is passed on as given, extension included.
    mHandle = DBFOpenLL(QFile::encodeName(dbfPath).constData(), access, editHooks());
}

void DbfFile::close()
{
    if (mHandle)
        DBFClose(mHandle);
    mHandle = nullptr;
}

QString checkShpShx(const QString &shpPath, const QString &shxPath, std::vector<RecordSpan> *records,
                    qint64 *shpLength)
{
    QFile shp(shpPath);
    if (!shp.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(name(shpPath), shp.errorString());
    qint64 shpDeclared = 0;
    if (QString error = checkMainHeader(shp, shpPath, &shpDeclared); !error.isEmpty())
        return error;

    QFile shx(shxPath);
    if (!shx.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(name(shxPath), shx.errorString());
    qint64 shxDeclared = 0;
    if (QString error = checkMainHeader(shx, shxPath, &shxDeclared); !error.isEmpty())
        return error;
    // After its header the .shx holds only 8-byte entries, so any remainder means a damaged index.
    if ((shxDeclared - 100) % 8 != 0)
        return QStringLiteral("%1 is corrupt: its length %2 is not a whole number of records").arg(name(shxPath)).arg(shxDeclared);

    // For example, a declared length of 1100 bytes gives (1100 - 100) / 8 = 125 records.
    const qint64 recordCount = (shxDeclared - 100) / 8;
    // checkMainHeader left the file just past the header, so this reads the whole entry table.
    const QByteArray table = shx.read(recordCount * 8);
    if (table.size() != recordCount * 8)
        return QStringLiteral("%1 is truncated").arg(name(shxPath));
    // Every record takes at least its 8-byte header and a 4-byte shape type, so the .shp bounds how
    // many records there can be; and records may not share bytes, so what all of them announce must
    // fit in the .shp too. An index of many records that all point at one small record is damaged.
    const qint64 room = shpDeclared - 100;
    // For example, a .shp declaring 1300 bytes has 1200 bytes of room, so at most 100 records; an
    // index of 125 is rejected before any entry is read.
    if (recordCount > room / 12) {
        return QStringLiteral("%1 is damaged: it indexes %2 records, %3 has room for at most %4")
            .arg(name(shxPath)).arg(recordCount).arg(name(shpPath)).arg(room / 12);
    }
    std::vector<RecordSpan> spans;
    if (records)
        spans.reserve(size_t(recordCount));
    const auto *entry = reinterpret_cast<const uchar *>(table.constData());
    qint64 announced = 0;
    for (qint64 i = 0; i < recordCount; ++i, entry += 8) {
        // Both fields count 16-bit words: an offset of 50 and a length of 10 put the record header
        // at byte 100 and its content at bytes 108 to 128.
        const qint64 offset = qint64(bigEndian32(entry)) * 2;
        const qint64 length = qint64(bigEndian32(entry + 4)) * 2;
        // The offset may not fall inside the main header, and the record header plus its content
        // must end within the declared length.
        if (offset < 100 || offset + 8 + length > shpDeclared) {
            return QStringLiteral("%1 is truncated or corrupt: record %2 lies outside it (see %3)")
                .arg(name(shpPath)).arg(i + 1).arg(name(shxPath));
        }
        // The running sum detects overlap without sorting the entries, because separate records
        // cannot together need more than the room after the header.
        announced += 8 + length;
        if (announced > room) {
            return QStringLiteral("%1 is damaged: its records overlap; record %2 ends past the %3 bytes of %4")
                .arg(name(shxPath)).arg(i + 1).arg(shpDeclared).arg(name(shpPath));
        }
        if (records)
            spans.push_back({offset, length});
    }
    // Outputs are written only on success, so a failed check leaves the caller's vector and length
    // untouched.
    if (records)
        *records = std::move(spans);
    if (shpLength)
        *shpLength = shpDeclared;
    return {};
}

QString findSibling(const QString &dir, const QString &base, const QString &extension)
{
    const QString wanted = base + extension;
    QDir folder(dir);
    // The exact name is tried first, so it wins over names that differ only in case.
    if (QFileInfo::exists(folder.filePath(wanted)))
        return folder.filePath(wanted);
    // Hidden and system files are listed too, so a sibling of that kind is still found.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        // The first case-insensitive match, in the order of the listing, is returned.
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return {};
}

} // namespace korvis::map::shapefile
