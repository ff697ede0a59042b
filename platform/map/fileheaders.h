#pragma once

// The lengths the headers of a data set's files declare, read from their first bytes: what the
// change of data sets and the rollback of its journal both check a file against. Not part of the
// public interface.

#include <QtEndian>
#include <QtGlobal>

namespace korvis::map::fileheaders {

/// Bytes of a .shp or .shx header.
constexpr qint64 kShapeHeaderBytes = 100;
/// Bytes of a .dbf header before its field descriptors.
constexpr qint64 kTableHeaderBytes = 32;

/// A big-endian 32-bit number, as the shape files' headers and index entries hold them.
inline quint32 bigEndian32(const char *p)
{
    return qFromBigEndian<quint32>(p);
}

/// The length a .shp or .shx header (its first 100 bytes) declares, in bytes.
inline qint64 declaredShapeFileLength(const char *header)
{
    return 2 * qint64(bigEndian32(header + 24));
}

/// What a .dbf header (its first 32 bytes) declares of the file's layout.
struct TableLayout
{
    qint64 records = 0;
    qint64 headerBytes = 0;
    qint64 recordBytes = 0;

    explicit TableLayout(const char *header)
        : records(qFromLittleEndian<quint32>(header + 4))
        , headerBytes(qFromLittleEndian<quint16>(header + 8))
        , recordBytes(qFromLittleEndian<quint16>(header + 10))
    {
    }
    /// Its header and records, without the end-of-file byte that may follow them.
    qint64 length() const { return headerBytes + records * recordBytes; }
};

} // namespace korvis::map::fileheaders
