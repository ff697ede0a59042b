// Damaged data sets: every count a header states is checked against the files before anything is
// allocated for it, the fault is reported naming the file, and opening takes memory within a small
// constant factor of the files' size.

#include "fixtures.h"

#include "platform/map/maperror.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <shapefil.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORVIS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVIS_ASAN 1
#endif
#endif
#ifdef KORVIS_ASAN
#include <cstddef>
// The sanitizer runtime's count of live heap bytes (declared here: GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace korvis::map::test {
namespace {

/// Bytes of the heap in use now.
qint64 heapInUse()
{
#ifdef KORVIS_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

/// The 100-byte header of a .shp or .shx of `bytes` bytes holding points.
QByteArray mainHeader(qint64 bytes)
{
    QByteArray h = be32(9994) + QByteArray(20, '\0') + be32(quint32(bytes / 2)) + le32(1000) + le32(SHPT_POINT);
    return h + QByteArray(100 - h.size(), '\0');
}

/// A .shp of one null record, and a .shx whose `entries` records all point at it.
void writeShapes(const QString &base, int entries)
{
    const QByteArray record = be32(1) + be32(2) + le32(SHPT_NULL);
    QFile shp(base + QStringLiteral(".shp"));
    ASSERT_TRUE(shp.open(QIODevice::WriteOnly));
    shp.write(mainHeader(100 + record.size()) + record);
    QFile shx(base + QStringLiteral(".shx"));
    ASSERT_TRUE(shx.open(QIODevice::WriteOnly));
    shx.write(mainHeader(100 + 8 * qint64(entries)));
    for (int i = 0; i < entries; ++i)
        shx.write(be32(50) + be32(2));
}

/// A .dbf of `fields` one-byte text fields announcing `records` records, holding `held` of them.
void writeTable(const QString &base, int fields, quint32 records, int held)
{
    const quint16 headerLength = quint16(32 + 32 * fields + 1);
    const quint16 recordLength = quint16(1 + fields);
    QByteArray dbf = QByteArray(1, '\x03') + QByteArray(3, '\0') + le32(records) + le16(headerLength)
                     + le16(recordLength) + QByteArray(20, '\0');
    for (int f = 0; f < fields; ++f) {
        QByteArray name = "F" + QByteArray::number(f);
        name.resize(11, '\0');
        dbf += name + "C" + QByteArray(4, '\0') + char(1) + char(0) + QByteArray(14, '\0');
    }
    dbf += '\r';
    for (int r = 0; r < held; ++r)
        dbf += QByteArray(recordLength, ' ');
    QFile file(base + QStringLiteral(".dbf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dbf);
}

TEST(DamagedDataSet, CountsThatTheFilesCannotHoldAreReportedNamingTheFile)
{
    korvis::test::ScopedTestDir dir;
    const QString base = QDir::current().filePath(QStringLiteral("georef"));
    const struct
    {
        const char *what;
        int shxEntries;
        int fields;
        quint32 announced;
        int held;
        const char *expected;
    } cases[] = {
        // 224 KB of files that once took over a gigabyte: 20,000 index entries on one 12-byte record.
        {"index entries sharing one record", 20000, 2000, 0, 0,
         "georef.shx is damaged: it indexes 20000 records, georef.shp has room for at most 1"},
        {"more records announced than the .dbf holds", 1, 10, 5000000, 1,
         "is damaged: the header announces 5000000 records of 11 bytes, the file holds 1"},
        {".dbf with fewer records than the .shp", 1, 3, 0, 0,
         "georef.dbf is damaged: it holds 0 records, georef.shp holds 1"},
        {".dbf with more records than the .shp", 1, 3, 2, 2,
         "georef.dbf is damaged: it holds 2 records, georef.shp holds 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeShapes(base, c.shxEntries);
        writeTable(base, c.fields, c.announced, c.held);
        try {
            DataSet::open(base + QStringLiteral(".shp"));
            ADD_FAILURE() << "opened";
        } catch (const MapError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.expected))) << e.message().toStdString();
        }
        // The start goes on as for a missing data set: no data set, a reason.
        DataConnection connection;
        connection.setDatabase(QDir::currentPath());
        ASSERT_TRUE(connection.Connect());
        EXPECT_EQ(connection.FindGeoDataset(QStringLiteral("georef")), nullptr);
        EXPECT_TRUE(connection.lastError().contains(QLatin1String(c.expected))) << connection.lastError().toStdString();
    }
}

TEST(DamagedDataSet, OpeningTakesMemoryWithinASmallFactorOfTheFilesSize)
{
    korvis::test::ScopedTestDir dir;
    // The shape that costs most per byte of file: many one-byte fields over many small records.
    QList<FixtureField> fields;
    for (int f = 0; f < 200; ++f)
        fields.append({QStringLiteral("F%1").arg(f), f % 2 ? 'C' : 'N', 1});
    QList<FixtureRecord> records;
    for (int r = 0; r < 1000; ++r) {
        QList<QVariant> values;
        for (int f = 0; f < 200; ++f)
            values.append(f % 2 ? QVariant(QStringLiteral("a")) : QVariant(r % 10));
        records.append({{QPolygonF{QPointF(r, r)}}, values});
    }
    writeFixture(QDir::currentPath(), QStringLiteral("wide"), SHPT_POINT, fields, records);
    qint64 fileBytes = 0;
    for (const char *ext : {".shp", ".shx", ".dbf"})
        fileBytes += QFileInfo(QStringLiteral("wide") + QLatin1StringView(ext)).size();

    const qint64 before = heapInUse();
    const auto data = DataSet::open(QStringLiteral("wide.shp"));
    const qint64 held = heapInUse() - before;
    ASSERT_EQ(data->featureCount(), 1000);
    EXPECT_EQ(data->value(7, 1), QVariant(QStringLiteral("a")));
    // A one-byte field of a record takes one text slot (24 bytes) or one number (8) and a Null flag
    // in memory: some fifteen times the bytes of the files here, never thousands of times.
    EXPECT_LT(held, 24 * fileBytes + 1024 * 1024) << held << " bytes held for " << fileBytes << " bytes of files";
}

} // namespace
} // namespace korvis::map::test
