#include "shaperecords.h"

#include <shapefil.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korvis::map::shapefile {

namespace {

qint64 le32(const unsigned char *p)
{
    return qint32(qFromLittleEndian<quint32>(p));
}

double leDouble(const unsigned char *p)
{
    return qFromLittleEndian<double>(p);
}

} // namespace

int shapeTypeCode(int shpType)
{
    switch (shpType) {
    case SHPT_POINT: case SHPT_POINTZ: case SHPT_POINTM:
    case SHPT_MULTIPOINT: case SHPT_MULTIPOINTZ: case SHPT_MULTIPOINTM:
        return 21;
    case SHPT_ARC: case SHPT_ARCZ: case SHPT_ARCM:
        return 22;
    case SHPT_POLYGON: case SHPT_POLYGONZ: case SHPT_POLYGONM:
        return 23;
    default:
        return 0;
    }
}

qint64 freeBytesInBlocks(QByteArrayView buddyinfo, qint64 pageSize, qint64 blockSize)
{
    if (pageSize <= 0 || blockSize <= 0)
        return 0;
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // Each line: "Node 0, zone   Normal  n0 n1 n2 ...", the counts of free blocks of 2^k pages.
    qint64 total = 0;
    for (const QByteArray &line : buddyinfo.toByteArray().split('\n')) {
        const qsizetype zone = line.indexOf("zone");
        if (zone < 0)
            continue;
        // "zone", its name, then the counts from order 0 up.
        const QList<QByteArray> words = line.mid(zone).simplified().split(' ');
        for (qsizetype order = 0; order + 2 < words.size() && order < 40; ++order) {
            bool ok = false;
            const qint64 count = words[order + 2].toLongLong(&ok);
            if (!ok || count < 0)
                break;
            const qint64 block = pageSize << order;
            if (block < blockSize || count == 0)
                continue;
            if (count > (most - total) / block)
                return most;
            total += count * block;
        }
    }
    return total;
}

ShapeRecords::~ShapeRecords()
{
#ifdef Q_OS_LINUX
    if (mMapped)
        munmap(mData, size_t(mMapped));
    else
#endif
        std::free(mData);
}

QString ShapeRecords::read(const QString &shpPath, qint64 length, std::vector<RecordSpan> spans)
{
    mName = QFileInfo(shpPath).fileName();
    QFile file(shpPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(mName, file.errorString());
    // A large file goes to memory of its own that may be backed by large pages: the first touch of
    // every page of fresh memory is what copying a file of many megabytes mostly costs, and a large
    // page takes one touch where small ones take 512. That pays only while the kernel holds free
    // blocks of that size: without them each large page waits for memory to be compacted, which
    // costs more than it saves, so the large pages are asked for only when free blocks hold the
    // file twice over.
#ifdef Q_OS_LINUX
    constexpr qint64 ownMappingFrom = 2 * 1024 * 1024;
    if (length >= ownMappingFrom) {
        const qint64 mapped = (length + ownMappingFrom - 1) / ownMappingFrom * ownMappingFrom;
        void *memory = mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            QFile buddyinfo(QStringLiteral("/proc/buddyinfo"));
            const qint64 free = buddyinfo.open(QIODevice::ReadOnly)
                                    ? freeBytesInBlocks(buddyinfo.read(64 * 1024), sysconf(_SC_PAGESIZE), ownMappingFrom)
                                    : 0;
            if (free >= 2 * mapped)
                madvise(memory, size_t(mapped), MADV_HUGEPAGE);
            mData = static_cast<unsigned char *>(memory);
            mMapped = mapped;
        }
    }
#endif
    if (!mData)
        mData = static_cast<unsigned char *>(std::malloc(size_t(std::max<qint64>(length, 1))));
    if (!mData)
        return QStringLiteral("%1 cannot be read: not enough memory for %2 bytes").arg(mName).arg(length);
    qint64 done = 0;
    while (done < length) {
        const qint64 got = file.read(reinterpret_cast<char *>(mData) + done, length - done);
        if (got <= 0)
            return QStringLiteral("%1 cannot be read: %2").arg(mName, got < 0 ? file.errorString() : QStringLiteral("it ends early"));
        done += got;
    }
    mSize = length;
    mSpans = std::move(spans);
    return {};
}

int ShapeRecords::fileType() const
{
    return mSize >= 100 ? int(le32(mData + 32)) : 0;
}

QString ShapeRecords::layout(int index, Layout *out) const
{
    const RecordSpan &span = mSpans[size_t(index)];
    const qint64 size = span.length;
    const unsigned char *content = mData + span.offset + 8;
    const auto cutOff = [&] {
        return QStringLiteral("%1 is corrupt: record %2 cannot be read (its counts do not fit its %3 bytes)")
            .arg(mName).arg(index + 1).arg(size);
    };
    Layout l;
    if (size < 4)
        return cutOff();
    l.type = int(le32(content));
    switch (l.type) {
    case SHPT_POINT: case SHPT_POINTZ: case SHPT_POINTM:
        if (size < 20)
            return cutOff();
        l.pointCount = 1;
        l.points = content + 4;
        break;
    case SHPT_MULTIPOINT: case SHPT_MULTIPOINTZ: case SHPT_MULTIPOINTM:
        if (size < 40)
            return cutOff();
        l.pointCount = le32(content + 36);
        if (l.pointCount < 0 || 40 + 16 * l.pointCount > size)
            return cutOff();
        l.points = content + 40;
        break;
    case SHPT_ARC: case SHPT_ARCZ: case SHPT_ARCM:
    case SHPT_POLYGON: case SHPT_POLYGONZ: case SHPT_POLYGONM:
    case SHPT_MULTIPATCH: {
        if (size < 44)
            return cutOff();
        l.partCount = le32(content + 36);
        l.pointCount = le32(content + 40);
        // A multipatch has a part type after each part start.
        const qint64 perPart = l.type == SHPT_MULTIPATCH ? 8 : 4;
        if (l.partCount < 0 || l.pointCount < 0 || 44 + perPart * l.partCount + 16 * l.pointCount > size)
            return cutOff();
        l.partStarts = content + 44;
        l.points = content + 44 + perPart * l.partCount;
        break;
    }
    default:  // a null shape, or a type no reader knows: no vertices
        break;
    }
    *out = l;
    return {};
}

bool ShapeRecords::partRange(const Layout &l, qint64 part, qint64 *start, qint64 *end)
{
    *start = l.partCount > 0 ? le32(l.partStarts + 4 * part) : 0;
    *end = l.partCount > 0 && part + 1 < l.partCount ? le32(l.partStarts + 4 * (part + 1)) : l.pointCount;
    return *start >= 0 && *end <= l.pointCount && *start <= *end;
}

QString ShapeRecords::measure(int index, int fileType, QRectF *bounds, bool *hasShape) const
{
    *bounds = QRectF();
    *hasShape = false;
    Layout l;
    if (QString error = layout(index, &l); !error.isEmpty())
        return error;
    if (l.type == SHPT_NULL || l.pointCount <= 0)
        return {};
    if (shapeTypeCode(l.type) != shapeTypeCode(fileType)) {
        return QStringLiteral("%1 is corrupt: record %2 has shape type %3 in a file of type %4")
            .arg(mName).arg(index + 1).arg(l.type).arg(fileType);
    }
    const qint64 parts = std::max<qint64>(l.partCount, 1);
    bool first = true;
    for (qint64 p = 0; p < parts; ++p) {
        qint64 start = 0, end = 0;
        if (!partRange(l, p, &start, &end))
            return QStringLiteral("%1 is corrupt: record %2 has bad parts").arg(mName).arg(index + 1);
        if (start == end)
            continue;
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -minX, maxY = -minX;
        // One pass without a branch per vertex, which the compiler can vectorise: every vertex of
        // every record goes through here when a data set is opened.
        bool finite = true;
        for (const unsigned char *v = l.points + 16 * start, *stop = l.points + 16 * end; v < stop; v += 16) {
            const double x = leDouble(v);
            const double y = leDouble(v + 8);
            finite &= std::isfinite(x);
            finite &= std::isfinite(y);
            minX = x < minX ? x : minX;
            maxX = x > maxX ? x : maxX;
            minY = y < minY ? y : minY;
            maxY = y > maxY ? y : maxY;
        }
        if (!finite) {
            return QStringLiteral("%1 is corrupt: record %2 has a coordinate that is not a number")
                .arg(mName).arg(index + 1);
        }
        // As QPolygonF::boundingRect gives it, so that bounds do not depend on when parts are built.
        *bounds = uniteBounds(*bounds, QRectF(minX, minY, maxX - minX, maxY - minY), first);
        first = false;
    }
    *hasShape = !first;
    return {};
}

QList<QPolygonF> ShapeRecords::parts(int index) const
{
    QList<QPolygonF> result;
    Layout l;
    if (!layout(index, &l).isEmpty() || l.type == SHPT_NULL || l.pointCount <= 0)
        return result;
    const qint64 parts = std::max<qint64>(l.partCount, 1);
    for (qint64 p = 0; p < parts; ++p) {
        qint64 start = 0, end = 0;
        if (!partRange(l, p, &start, &end) || start == end)
            continue;
        QPolygonF part(end - start);
        QPointF *to = part.data();
        for (const unsigned char *v = l.points + 16 * start, *stop = l.points + 16 * end; v < stop; v += 16)
            *to++ = QPointF(leDouble(v), leDouble(v + 8));
        result.append(std::move(part));
    }
    return result;
}

/// A rectangle's bounds may have no size (a point); QRectF::united ignores such rectangles, so
/// unite by edges.
QRectF uniteBounds(const QRectF &a, const QRectF &b, bool first)
{
    if (first)
        return b;
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    const double right = std::max(a.right(), b.right());
    const double bottom = std::max(a.bottom(), b.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace korvis::map::shapefile
