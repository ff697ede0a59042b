// The shape data sets must be readable by any standard GIS reader: these tests read the bytes of
// the files themselves rather than trusting the library that wrote them.

#include "basinfixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

using korvis::test::sampleBasinFolder;
using korvis::test::basinLayerKeys;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reaches the size checks
// in checkDataSet as a short file instead of failing here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Reads four bytes at `at`, most significant first, with no bounds check, so callers must keep at
// + 4 within b; bytes 00 00 27 0A give 9994.
qint32 bigEndian(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return qint32((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]));
}

// Same four-byte read, least significant byte first; bytes E8 03 00 00 give 1000.
qint32 littleInt(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
}

// Two bytes, low byte first, so the result is always in 0..65535.
int littleShort(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return int(p[0]) | (int(p[1]) << 8);
}

double littleDouble(const QByteArray &b, qsizetype at)
{
    double d;
    // memcpy copies the raw bytes into an aligned double, since record offsets need not be
    // multiples of eight.
    std::memcpy(&d, b.constData() + at, sizeof d); // the test machines are little-endian
    return d;
}

struct Box
{
    // The box starts inverted, so the first add sets all four bounds; a box that is never added to
    // keeps xmin above xmax.
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    void add(double x, double y)
    {
        xmin = std::min(xmin, x);
        ymin = std::min(ymin, y);
        xmax = std::max(xmax, x);
        ymax = std::max(ymax, y);
    }
};

using Ring = std::vector<std::pair<double, double>>;

// Shoelace sum over triangles fanned from r[0]; the loop stops one short and relies on the ring
// repeating its first point to include the closing edge. The square (0,0),(1,0),(1,1),(0,1),(0,0)
// sums to 2 and gives +1, so counter-clockwise rings come out positive.
double signedArea(const Ring &r)
{
    double s = 0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i)
        s += (r[i].first - r[0].first) * (r[i + 1].second - r[0].second) - (r[i + 1].first - r[0].first) * (r[i].second - r[0].second);
    return s / 2;
}

// Even-odd ray test to the right of (x, y); j trails i starting at the last vertex, so every edge
// is tried once, and the division only runs on edges that straddle y, whose end y values differ.
bool inside(double x, double y, const Ring &r)
{
    bool in = false;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        if ((r[i].second > y) != (r[j].second > y)
            && x < (r[j].first - r[i].first) * (y - r[i].second) / (r[j].second - r[i].second) + r[i].first)
            in = !in;
    }
    return in;
}

/// Checks one data set's three files; returns the number of records.
int checkDataSet(const QString &base)
{
    const QByteArray shp = readFile(base + QStringLiteral(".shp"));
    const QByteArray shx = readFile(base + QStringLiteral(".shx"));
    const QByteArray dbf = readFile(base + QStringLiteral(".dbf"));
    EXPECT_GE(shp.size(), 100) << qPrintable(base);
    EXPECT_GE(shx.size(), 100) << qPrintable(base);
    // The .shp and .shx headers are 100 bytes; a .dbf needs its 32-byte header plus the
    // terminator, so anything shorter stops the check before any fixed offset is read.
    if (shp.size() < 100 || shx.size() < 100 || dbf.size() < 33)
        return -1;

    // Headers: file code, length in 16-bit words, version, shape type.
    for (const QByteArray *file : {&shp, &shx}) {
        EXPECT_EQ(bigEndian(*file, 0), 9994);
        // The header gives the file length in 16-bit words, so doubling it must give the byte
        // size.
        EXPECT_EQ(qsizetype(bigEndian(*file, 24)) * 2, file->size());
        EXPECT_EQ(littleInt(*file, 28), 1000);
    }
    // Only point (1), polyline (3) and polygon (5) records are parsed below; the index must carry
    // the same type.
    const int type = littleInt(shp, 32);
    EXPECT_TRUE(type == 1 || type == 3 || type == 5) << type;
    EXPECT_EQ(littleInt(shx, 32), type);

    // The index holds a 100-byte header and then eight bytes per record, so a 180-byte .shx means
    // ten records.
    const int count = int((shx.size() - 100) / 8);
    Box all;
    qsizetype expectedOffset = 100;
    for (int i = 0; i < count; ++i) {
        // Offset and content length are stored big-endian in 16-bit words and are doubled to
        // bytes.
        const qsizetype offset = qsizetype(bigEndian(shx, 100 + 8 * i)) * 2;
        const qsizetype length = qsizetype(bigEndian(shx, 104 + 8 * i)) * 2;
        EXPECT_EQ(offset, expectedOffset) << qPrintable(base) << " record " << i;
        // Each record has an 8-byte header before its content; stopping here keeps the reads below
        // inside shp.
        if (offset + 8 + length > shp.size()) {
            ADD_FAILURE() << qPrintable(base) << " record " << i << " runs past the end";
            return -1;
        }
        // Record numbers start at 1 and follow index order.
        EXPECT_EQ(bigEndian(shp, offset), i + 1);
        EXPECT_EQ(qsizetype(bigEndian(shp, offset + 4)) * 2, length);
        // Records must sit end to end with no gaps; the last one must end exactly at the file
        // size, which is checked after the loop.
        expectedOffset = offset + 8 + length;
        const qsizetype c = offset + 8;
        EXPECT_EQ(littleInt(shp, c), type);
        if (type == 1) {
            // Point content is a 4-byte type plus two 8-byte coordinates.
            EXPECT_EQ(length, 20);
            all.add(littleDouble(shp, c + 4), littleDouble(shp, c + 12));
            continue;
        }
        // Content layout: type at 0, box at 4–35, part count at 36, point count at 40, part start
        // indices from 44, then 16 bytes per point. One part of five points gives 44 + 4 + 80 =
        // 128 bytes.
        const int parts = littleInt(shp, c + 36), points = littleInt(shp, c + 40);
        EXPECT_EQ(length, 44 + 4 * parts + 16 * points);
        EXPECT_GE(parts, 1);
        Box box;
        std::vector<Ring> rings;
        for (int p = 0; p < parts; ++p) {
            const int from = littleInt(shp, c + 44 + 4 * p);
            // The last part runs to the total point count.
            const int to = p + 1 < parts ? littleInt(shp, c + 44 + 4 * (p + 1)) : points;
            Ring ring;
            for (int k = from; k < to; ++k) {
                const qsizetype at = c + 44 + 4 * parts + 16 * k;
                ring.push_back({littleDouble(shp, at), littleDouble(shp, at + 8)});
                box.add(ring.back().first, ring.back().second);
            }
            // A closed polygon ring needs at least four points, a line part at least two.
            EXPECT_GE(ring.size(), type == 5 ? 4u : 2u);
            rings.push_back(std::move(ring));
        }
        // The stored record box is compared exactly with the min and max of the record's own
        // points.
        EXPECT_EQ(littleDouble(shp, c + 4), box.xmin);
        EXPECT_EQ(littleDouble(shp, c + 12), box.ymin);
        EXPECT_EQ(littleDouble(shp, c + 20), box.xmax);
        EXPECT_EQ(littleDouble(shp, c + 28), box.ymax);
        all.add(box.xmin, box.ymin);
        all.add(box.xmax, box.ymax);
        if (type == 5) {
            // Closed rings; a ring inside an odd number of the record's other rings is a hole and
            // runs counter-clockwise, every other ring clockwise.
            for (std::size_t a = 0; a < rings.size(); ++a) {
                const Ring &ring = rings[a];
                EXPECT_TRUE(ring.front() == ring.back()) << qPrintable(base) << " record " << i;
                // depth counts the record's other rings that contain the midpoint of this ring's
                // first edge.
                int depth = 0;
                for (std::size_t b = 0; b < rings.size(); ++b) {
                    if (a != b && inside((ring[0].first + ring[1].first) / 2, (ring[0].second + ring[1].second) / 2, rings[b]))
                        ++depth;
                }
                const bool hole = depth % 2 == 1;
                // A positive signed area means counter-clockwise, which must match hole.
                EXPECT_EQ(signedArea(ring) > 0, hole) << qPrintable(base) << " record " << i << " ring " << a;
            }
        }
    }
    EXPECT_EQ(expectedOffset, shp.size());
    // With no records the overall box stays inverted, so the header bounds are only checked when
    // there is at least one record.
    if (count > 0) {
        EXPECT_EQ(littleDouble(shp, 36), all.xmin) << qPrintable(base);
        EXPECT_EQ(littleDouble(shp, 44), all.ymin);
        EXPECT_EQ(littleDouble(shp, 52), all.xmax);
        EXPECT_EQ(littleDouble(shp, 60), all.ymax);
    }

    // dBASE III/IV table: version, record count, header and record lengths, field descriptors.
    EXPECT_EQ(quint8(dbf[0]), 0x03);
    // The table's record count at offset 4 must equal the shape count.
    EXPECT_EQ(littleInt(dbf, 4), count);
    const int headerLength = littleShort(dbf, 8), recordLength = littleShort(dbf, 10);
    int fields = 0, width = 0;
    // Field descriptors are 32 bytes each after the 32-byte header and end at a carriage-return
    // byte; the end of data also stops the loop.
    for (qsizetype at = 32; at < dbf.size() && dbf[at] != '\r'; at += 32, ++fields) {
        // A descriptor keeps its type byte at offset 11 and its width at 16.
        const char t = dbf[at + 11];
        EXPECT_TRUE(t == 'N' || t == 'C' || t == 'F') << qPrintable(base) << " field type " << t;
        EXPECT_LE(std::strlen(dbf.constData() + at), 11u) << "field names are at most ten characters";
        width += quint8(dbf[at + 16]);
    }
    // Header length is 32 plus 32 per field plus the terminator byte, so three fields give 129.
    EXPECT_EQ(headerLength, 32 + 32 * fields + 1);
    // Each record starts with a one-byte deletion flag before its field bytes.
    EXPECT_EQ(recordLength, 1 + width);
    const qsizetype body = qsizetype(headerLength) + qsizetype(recordLength) * count;
    // An optional end-of-file byte 0x1A may follow the last record.
    EXPECT_TRUE(dbf.size() == body || (dbf.size() == body + 1 && dbf[body] == '\x1a')) << qPrintable(base);
    return count;
}

TEST(SampleShapefiles, EveryDataSetIsAValidShapefileTriple)
{
    // Every layer key must give a data set with at least one record; the -1 from a failed check
    // also fails here.
    for (const QString &key : basinLayerKeys()) {
        SCOPED_TRACE(key.toStdString());
        // The base path has no extension; checkDataSet adds .shp, .shx and .dbf.
        const int records = checkDataSet(sampleBasinFolder() + QLatin1Char('/') + key);
        EXPECT_GT(records, 0);
    }
}

} // namespace
