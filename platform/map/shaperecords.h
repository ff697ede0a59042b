#pragma once

// The records of a .shp, read into memory in one piece when a data set is opened. Opening checks
// every record and measures its bounds without building anything; a record's parts are built only
// when it is drawn or searched. Not part of the public interface.

#include <QByteArrayView>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <vector>

namespace korvis::map::shapefile {

/// Where a record lies in its .shp, as its .shx gives it: the offset of its 8-byte record header
/// and the length of its content, in bytes.
/// The data set shape type (21 point, 22 line, 23 polygon) of a .shp shape type; 0 for a null
/// or an unknown one.
int shapeTypeCode(int shpType);

/// The bytes that /proc/buddyinfo's text (`buddyinfo`) shows free in blocks of at least
/// `blockSize` bytes, over every node and zone, for pages of `pageSize` bytes; 0 for a text it
/// cannot read.
qint64 freeBytesInBlocks(QByteArrayView buddyinfo, qint64 pageSize, qint64 blockSize);

struct RecordSpan
{
    qint64 offset = 0;
    qint64 length = 0;
};

class ShapeRecords
{
public:
    ShapeRecords() = default;
    ~ShapeRecords();
    ShapeRecords(const ShapeRecords &) = delete;
    ShapeRecords &operator=(const ShapeRecords &) = delete;

    /// Reads the first `length` bytes of `shpPath`, whose records lie at `spans` (checked against
    /// that length already). Empty text when read, else a message naming the file.
    QString read(const QString &shpPath, qint64 length, std::vector<RecordSpan> spans);
    int count() const { return int(mSpans.size()); }
    /// The shape type the file's header states.
    int fileType() const;

    /// Checks record `index` as a shape of a file of type `fileType` and measures it: `bounds`
    /// of the vertices its parts hold, `hasShape` false when it has none (a null shape). Empty
    /// text when sound, else what is wrong, naming the file and the record. Allocates nothing.
    QString measure(int index, int fileType, QRectF *bounds, bool *hasShape) const;
    /// The parts of a record that measure() found sound, in map units; empty parts are left out.
    QList<QPolygonF> parts(int index) const;

private:
    struct Layout
    {
        int type = 0;
        qint64 partCount = 0;
        qint64 pointCount = 0;
        const unsigned char *partStarts = nullptr;
        const unsigned char *points = nullptr;
    };
    QString layout(int index, Layout *layout) const;
    /// Start and end vertex of a part; false when the part table is inconsistent.
    static bool partRange(const Layout &layout, qint64 part, qint64 *start, qint64 *end);

    QString mName;
    unsigned char *mData = nullptr;
    qint64 mSize = 0;
    qint64 mMapped = 0;  // bytes of an anonymous mapping holding mData, 0 when allocated
    std::vector<RecordSpan> mSpans;
};

/// The rectangle holding \a a and \a b, or \a b alone when \a first. A point's bounds have no
/// size, which QRectF::united would ignore, so the edges are united.
QRectF uniteBounds(const QRectF &a, const QRectF &b, bool first);

} // namespace korvis::map::shapefile
