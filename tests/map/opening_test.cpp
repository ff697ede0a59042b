// Opening a data set checks every record and keeps its bounds; parts and values are built from what
// was read when first asked for. Compared with shapelib reading the same files, and with the files
// damaged or changed after opening.

#include "fixtures.h"

#include "platform/map/maperror.h"
#include "platform/map/shaperecords.h"

#include <shapefil.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <limits>
#include <utility>

namespace korvis::map::test {
namespace {

QString here(const korvis::test::ScopedTestDir &dir)
{
    return QString::fromStdString(dir.path().string());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(DataSetOpening, PartsAndBoundsAreThoseShapelibReads)
{
    korvis::test::ScopedTestDir dir;
    writeStandardFixtures(here(dir));
    // The record layouts beyond plain polygons, lines and points: measures, heights, multipoints,
    // a null record and a part of no vertices.
    const QList<FixtureRecord> lines{{{QPolygonF{QPointF(1, 2), QPointF(3, -4)}, QPolygonF{QPointF(7, 7), QPointF(8, 9)}}, {1}},
                                     {{}, {2}},
                                     {{QPolygonF{QPointF(-1, 0.5), QPointF(2.25, 6), QPointF(0, 0)}}, {3}}};
    writeFixture(here(dir), QStringLiteral("linesm"), SHPT_ARCM, {{QStringLiteral("ID"), 'N', 5}}, lines);
    writeFixture(here(dir), QStringLiteral("ringsz"), SHPT_POLYGONZ, {{QStringLiteral("ID"), 'N', 5}},
                 {{{square(0, 0, 10), squareHole(2, 2, 3)}, {1}}, {{square(-5, 20, 2)}, {2}}});
    writeFixture(here(dir), QStringLiteral("clusters"), SHPT_MULTIPOINT, {{QStringLiteral("ID"), 'N', 5}},
                 {{{QPolygonF{QPointF(1, 1), QPointF(4, -2), QPointF(3, 8)}}, {1}}});

    for (const char *name : {"parcels", "wells", "roads", "linesm", "ringsz", "clusters"}) {
        SCOPED_TRACE(name);
        const QString base = QDir(here(dir)).filePath(QLatin1String(name));
        const auto data = DataSet::open(base + QStringLiteral(".shp"));
        SHPHandle shp = SHPOpen(QFile::encodeName(base).constData(), "rb");
        ASSERT_TRUE(shp);
        int count = 0;
        SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
        ASSERT_EQ(data->featureCount(), count);
        // Bounds first, before any part is built, then the parts.
        std::vector<QRectF> boundsBeforeParts;
        for (int i = 0; i < count; ++i)
            boundsBeforeParts.push_back(data->bounds(i));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            SHPObject *object = SHPReadObject(shp, i);
            ASSERT_TRUE(object);
            QList<QPointF> expected;
            for (int v = 0; v < object->nVertices; ++v)
                expected.append(QPointF(object->padfX[v], object->padfY[v]));
            SHPDestroyObject(object);
            QList<QPointF> got;
            QRectF united;
            bool first = true;
            for (const QPolygonF &part : data->geometry(i).parts) {
                got.append(part);
                const QRectF b = part.boundingRect();
                // By edges: QRectF::united skips rectangles of no size (a point).
                united = std::exchange(first, false)
                             ? b
                             : QRectF(QPointF(std::min(united.left(), b.left()), std::min(united.top(), b.top())),
                                      QPointF(std::max(united.right(), b.right()), std::max(united.bottom(), b.bottom())));
            }
            EXPECT_EQ(got, expected);
            EXPECT_EQ(data->hasShape(i), !expected.isEmpty());
            if (!expected.isEmpty()) {
                EXPECT_EQ(boundsBeforeParts[size_t(i)], united);
            }
        }
        SHPClose(shp);
    }
}

TEST(DataSetOpening, ADamagedRecordAnywhereIsReportedWhenOpened)
{
    korvis::test::ScopedTestDir dir;
    writeStandardFixtures(here(dir));
    const QString shpPath = QDir(here(dir)).filePath(QStringLiteral("parcels.shp"));
    const QByteArray sound = readAll(shpPath);
    // The last record, a square of one part and five vertices: nothing reads it before it is drawn.
    const QByteArray shx = readAll(QDir(here(dir)).filePath(QStringLiteral("parcels.shx")));
    const qsizetype record = 2 * qFromBigEndian<quint32>(shx.constData() + 100 + 8 * 4);
    const qsizetype content = record + 8;
    const auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray nan(8, '\0');
    qToLittleEndian(std::numeric_limits<double>::quiet_NaN(), nan.data());
    const struct
    {
        qsizetype offset;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {content + 48 + 16 * 2, nan, "parcels.shp is corrupt: record 5 has a coordinate that is not a number"},
        {content + 44, le32(9), "parcels.shp is corrupt: record 5 has bad parts"},
        {content, le32(SHPT_POINT), "parcels.shp is corrupt: record 5 has shape type 1 in a file of type 5"},
        {content + 40, le32(1000), "parcels.shp is corrupt: record 5 cannot be read"},
        {content + 36, le32(0x7fffffff), "parcels.shp is corrupt: record 5 cannot be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        QByteArray damaged = sound;
        damaged.replace(c.offset, c.bytes.size(), c.bytes);
        writeAll(shpPath, damaged);
        try {
            DataSet::open(shpPath);
            ADD_FAILURE() << "opened";
        } catch (const MapError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.expected))) << e.message().toStdString();
        }
    }
}

TEST(DataSetOpening, WhatTheFilesHeldWhenOpenedIsReadWhateverHappensToThemLater)
{
    korvis::test::ScopedTestDir dir;
    writeStandardFixtures(here(dir));
    DataConnection connection;
    connection.setDatabase(here(dir));
    ASSERT_TRUE(connection.Connect());
    const auto reference = connection.FindGeoDataset(QStringLiteral("parcels"));
    ASSERT_TRUE(reference);
    const auto opened = DataSet::open(QDir(here(dir)).filePath(QStringLiteral("parcels.shp")));
    // Everything of the reference is read now; nothing of `opened` has been.
    std::vector<QList<QPolygonF>> parts;
    std::vector<QStringList> values;
    for (int i = 0; i < reference->featureCount(); ++i) {
        parts.push_back(reference->geometry(i).parts);
        QStringList row;
        for (int f = 0; f < reference->fields().size(); ++f)
            row.append(reference->valueText(i, f));
        values.push_back(row);
    }

    // Another program rewrites the files: shorter, then garbage where the records were.
    for (const char *ext : {".shp", ".shx", ".dbf"}) {
        const QString path = QDir(here(dir)).filePath(QStringLiteral("parcels") + QLatin1String(ext));
        const QByteArray bytes = readAll(path);
        writeAll(path, bytes.left(100) + QByteArray(bytes.size() / 3, '\xff'));
    }
    for (int i = 0; i < opened->featureCount(); ++i) {
        EXPECT_EQ(opened->geometry(i).parts, parts[size_t(i)]) << i;
        QStringList row;
        for (int f = 0; f < opened->fields().size(); ++f)
            row.append(opened->valueText(i, f));
        EXPECT_EQ(row, values[size_t(i)]) << i;
    }
    EXPECT_EQ(opened->featuresIn(Rectangle(-1, 200, 200, -1)).size(), 5u);
    EXPECT_EQ(opened->searchShape(Point(5, 5), 12).size(), 1u);

    // The connection notices the change and reads the files again, finding them damaged.
    EXPECT_TRUE(opened->changedOnDisk());
    EXPECT_FALSE(connection.FindGeoDataset(QStringLiteral("parcels")));
    EXPECT_TRUE(connection.lastError().contains(QLatin1String("parcels."))) << connection.lastError().toStdString();
}

// Large pages are asked for only while the kernel's free blocks of their size hold the file: the
// count read from /proc/buddyinfo, for 4 KB pages and 2 MB blocks (order 9 and up).
TEST(LargePages, FreeBlocksAreCountedFromOrderNineUpOverEveryZone)
{
    constexpr qint64 kPage = 4096, kBlock = 2 * 1024 * 1024;
    const QByteArray sample = "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
                              "Node 0, zone    DMA32      3      5      5      2      3      3      2      1      2      1    752 \n"
                              "Node 0, zone   Normal  72800  46598  11089   2437    457    163     44      5      3      2     20 \n";
    // Order 9 blocks are 2 MB, order 10 blocks 4 MB; order 8 and below do not count.
    const qint64 expected = (1 + 1 + 2) * kBlock + (3 + 752 + 20) * 2 * kBlock;
    EXPECT_EQ(shapefile::freeBytesInBlocks(sample, kPage, kBlock), expected);
    // Fewer orders (a smaller kernel configuration) and a second node.
    EXPECT_EQ(shapefile::freeBytesInBlocks("Node 1, zone Normal 9 9 9 9 9 9 9 9 9 2\n", kPage, kBlock), 2 * kBlock);
    // Nothing readable counts nothing; a garbled count ends its line.
    for (const char *text : {"", "garbage", "Node 0, zone Normal", "Node 0, zone Normal 1 2 x 4 5 6 7 8 9 10"})
        EXPECT_EQ(shapefile::freeBytesInBlocks(text, kPage, kBlock), 0) << text;
    // Counts too large to add up are held at the largest number rather than wrapping round.
    EXPECT_EQ(shapefile::freeBytesInBlocks("Node 0, zone Normal 0 0 0 0 0 0 0 0 0 9223372036854775807 9223372036854775807\n",
                                           kPage, kBlock),
              std::numeric_limits<qint64>::max());
}

} // namespace
} // namespace korvis::map::test
