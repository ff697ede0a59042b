#pragma once

#include "field.h"
#include "shape.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvis::data {
class DbaseTable;
}

namespace korvis::map {

namespace shapefile {
class ShapeRecords;
struct RecordSpan;
}

/// The stored geometry of one feature, as drawn: its parts in map units (for a point data set one
/// part holding the point), and its bounds (QRectF with y pointing north: top() is the smallest
/// northing). A null feature (no shape, or deleted) has no parts.
struct FeatureGeometry
{
    QList<QPolygonF> parts;
    QRectF bounds;
    bool isNull() const { return parts.isEmpty(); }
};

/// One shape data set: a .shp/.shx/.dbf triple of one shape type (point, line or polygon), read
/// into memory when opened. Each feature has a stable index (its record number in the files, from
/// 0) and a featureid: index + 1, or the value of the .dbf's own featureid field where it has one
/// (see featureId). Opening checks every record and keeps each feature's bounds; a
/// feature's parts are built from the bytes read when it is first drawn or searched, an attribute
/// column when it is first read, and the GEOS geometries and their STRtree when first searched.
/// What the files held when opened is what the data set shows, whatever happens to them later.
///
/// The .dbf is read by the platform's one dBASE reader (`platform/data/dbasetable.h`), the one the
/// database engine's attached tables use: a blank value is Null, a whole-number field of up to 18
/// digits is Long, texts follow the .cpg beside the file, else UTF-8 when valid, else Latin-1.
/// They are written as the .cpg names; without one, as UTF-8 when the file's texts are UTF-8, else
/// as Latin-1 unless those bytes would read back as other letters (then as UTF-8), so a text written
/// always reads back equal. Every count a header states is checked against the files' sizes (and
/// the .shp and .dbf record counts against each other) before anything is allocated for it. A deleted feature keeps its index: its .dbf record carries the dBASE deletion
/// mark and its .shp record becomes a null shape, so every reader skips it.
///
/// Not thread-safe; used from the user-interface thread.
class DataSet : public std::enable_shared_from_this<DataSet>
{
public:
    /// One attribute column, typed.
    struct Column
    {
        std::vector<double> numbers;  // long, double, date (Julian day), Boolean
        std::vector<QString> texts;   // text
        std::vector<char> nulls;
    };

    /// Opens the data set whose .shp is `shpPath` (the .shx and .dbf are found beside it, without
    /// regard to the case of their names). Throws MapError naming the file that is missing,
    /// truncated or corrupt.
    static std::shared_ptr<DataSet> open(const QString &shpPath);
    /// Writes an empty data set of `shapeType` (21 point, 22 line, 23 polygon) with one integer
    /// column "ID" at `shpPath` and opens it: a stand-in that keeps a layer's name and kind when its
    /// own data set cannot be read. Throws MapError naming the file when it cannot be written.
    static std::shared_ptr<DataSet> createEmpty(const QString &shpPath, int shapeType);
    ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    /// The base name of the files ("georef").
    QString Name() const { return mName; }
    /// Path of the .shp file.
    QString shpPath() const { return mShpPath; }
    QString shxPath() const { return mShxPath; }
    QString dbfPath() const { return mDbfPath; }
    /// 21 point, 22 line, 23 polygon.
    int shapeType() const { return mShapeType; }

    /// Number of records, deleted ones included; indexes run from 0 to featureCount() - 1.
    int featureCount() const { return int(mGeometries.size()); }
    /// Number of features that are not deleted.
    int liveCount() const { return mLiveCount; }
    bool isDeleted(int index) const { return mDeleted[size_t(index)] != 0; }
    /// The record number of an index as people count (index + 1), for messages.
    static int recordNumberOf(int index) { return index + 1; }
    /// The attribute index of the .dbf's own field named featureid (any case), or -1 when it has
    /// none and the data set numbers its features itself.
    int featureIdField() const { return mFeatureIdField; }
    /// The featureid of a feature, or 0 when it has none. Without a stored featureid field it is
    /// index + 1. With one, the stored value is the id when it is a whole number from 1 to
    /// 2147483647 (a text field's text read as one) that no other record holds; a Null value,
    /// anything else, and every copy of a value held by several records give no id, so that an id
    /// always names exactly one feature and is always a plain number. The ids are taken when the
    /// field's column is first read (as it is before any edit); a deletion keeps the record's id
    /// taken.
    qint64 featureId(int index) const
    {
        if (mFeatureIdField < 0)
            return qint64(index) + 1;
        (void)column(mFeatureIdField);  // reading the column takes its ids
        return mStoredIds[size_t(index)];
    }
    /// The index of a featureid, or -1 when there is no such (live) feature.
    int indexOfFeatureId(qint64 featureId) const;
    const FeatureGeometry &geometry(int index) const
    {
        if (mShapeState[size_t(index)] == ShapeUnread)
            readParts(index);
        return mGeometries[size_t(index)];
    }
    /// The feature's bounds, as geometry(index).bounds, without building its parts.
    const QRectF &bounds(int index) const { return mGeometries[size_t(index)].bounds; }
    /// False when the feature has no shape (geometry(index).isNull()), without building its parts.
    bool hasShape(int index) const { return mShapeState[size_t(index)] != ShapeNone; }
    /// The feature's shape as a Shape value (Point, Line or Polygon; null when it has none).
    Shape shape(int index) const;
    /// Bounds of all live features (zero-size at 0,0 for an empty data set).
    Rectangle Extent() const;

    /// Attribute fields in .dbf order.
    const QList<FieldInfo> &fields() const { return mFields; }
    /// Attribute field index of a name, without regard to case; -1 when there is none.
    int fieldIndex(const QString &name) const;
    QVariant value(int index, int field) const;
    QString valueText(int index, int field) const;
    bool isNull(int index, int field) const { return column(field).nulls[size_t(index)] != 0; }
    /// Numeric value of a long, double, date (Julian day) or Boolean (0/1) field.
    double number(int index, int field) const { return column(field).numbers[size_t(index)]; }
    /// Value of a text field.
    const QString &text(int index, int field) const { return column(field).texts[size_t(index)]; }

    /// Indexes of live features whose bounds meet `area`, ascending (STRtree).
    std::vector<int> featuresIn(const Rectangle &area) const;
    /// Indexes of all live features, ascending.
    std::vector<int> allFeatures() const;

    /// Builds the spatial index now. False (with indexError() saying why) when the files on disk
    /// can no longer be read as loaded, or a feature's geometry could not be converted; searches
    /// still work then, the index is built as far as it goes.
    bool buildIndex();
    QString indexError() const { return mIndexError; }

    // Searches: indexes of live features, ascending.
    /// Method codes: 9 the shape contains the feature, 6 they intersect, 12 the feature contains
    /// the shape (a polygon feature containing a point), 11 the feature intersects the rectangle
    /// or polygon, 2 the feature intersects the line. A null shape finds nothing. Throws MapError
    /// for any other method code.
    std::vector<int> searchShape(const Shape &shape, int method) const;
    /// The same with the union of several shapes (a feature set as search shape).
    std::vector<int> searchShapes(const std::vector<Shape> &shapes, int method) const;
    /// Features within `distance` map units of the shape(s) (distance 0: touching).
    std::vector<int> searchByDistance(const std::vector<Shape> &shapes, double distance) const;

    // Editing; each call writes through to the files and throws MapError (writing nothing) when a
    // value does not fit its field, a shape is of the wrong type, or a file cannot be written.
    // Inside a DataSetChange holding this data set the writes wait for its commit; otherwise each
    // call is a change of its own (datasetchange.h), all or nothing over the three files.
    /// Adds a record; `values` maps attribute field index to value. Returns the new index. With a
    /// stored featureid field the new record gets the next id (one more than the largest whole
    /// number in the field); a value for that field is refused, as it is by updateFeature.
    int addFeature(const Shape &shape, const QHash<int, QVariant> &values);
    /// Rewrites the given values (and the shape, when given) of a live record.
    void updateFeature(int index, const std::optional<Shape> &shape, const QHash<int, QVariant> &values);
    void deleteFeature(int index);
    /// Takes back the deletion of a record: clears its deletion mark and stores `shape` again (a
    /// deletion keeps the attributes but drops the shape). Throws MapError when the record is not
    /// deleted or cannot be written.
    void restoreFeature(int index, const Shape &shape);
    /// The file name of the first of the .shp, .shx and .dbf that cannot be opened for writing,
    /// or "" when all three can; nothing is written.
    QString unwritableFile() const;
    /// Checks a value against a field (type, text length, digits); throws MapError when it does
    /// not fit. Returns the value as it will be stored.
    QVariant checkedValue(int field, const QVariant &value) const;

    /// True when the files on disk were changed by someone else since this object read or wrote
    /// them.
    bool changedOnDisk() const;
    /// Reads the files again into this object, in place (after rolling back an unfinished change
    /// left beside them). On failure the object keeps what it held, counts as changed on disk and
    /// the MapError naming the file is thrown. Indexes of features may change: only for an object
    /// that nothing else indexes into, or to undo edits of it that never reached the files.
    void readAgain();
    /// Grows with every edit (add, update, delete), so that what is derived from the features and
    /// kept elsewhere (the map drawing's cache) can tell that it is stale.
    quint64 changeCount() const { return mChangeCount; }

    struct GeosStore;

private:
    friend class DataSetChange;
    DataSet();
    void load();
    /// Called by a change that holds the folder's lock exclusively: when another program committed
    /// to the files since this object read or wrote them, reads them again in place and returns
    /// what the object held before (null when the files are as it left them). Only a change that
    /// appended, deleted or rewrote records is followed, as every record keeps its index then;
    /// files with fewer records, other fields or another shape type throw MapError, leaving the
    /// object as it was.
    std::shared_ptr<const DataSet> followOtherProgram();
    /// Whether record `index` stands as it did in `before` (the same deletion mark, shape and
    /// values); `before` holds the same fields.
    bool sameRecordAs(const DataSet &before, int index) const;
    /// Throws MapError when the change open on this thread took this data set's files as another
    /// program left them and that program deleted or changed record `index` meanwhile.
    void refuseRecordChangedMeanwhile(int index) const;
    void swapContents(DataSet &other);
    void editInChange(const std::function<void()> &edit);
    void loadShapes(std::vector<shapefile::RecordSpan> spans, qint64 shpLength);
    void loadTable();
    void readParts(int index) const;
    const Column &column(int field) const
    {
        if (!mColumnRead[size_t(field)])
            readColumn(field);
        return mColumns[size_t(field)];
    }
    void readColumn(int field) const;
    void readStoredFeatureIds() const;
    void refuseFeatureIdValue(const QHash<int, QVariant> &values) const;
    /// Reads every column still unread, so that edits change what is in memory alongside the file.
    void readAllColumns();
    void setGeometry(int index, FeatureGeometry geometry);
    void rememberFileStamps();
    void writeRecord(int index, const Shape *shape, const QHash<int, QVariant> &values, bool appending);
    QByteArray encode(const QString &text) const;

    QString mName;
    QString mShpPath;
    QString mShxPath;
    QString mDbfPath;
    int mShapeType = 0;
    int mShpType = 0;
    bool mUtf8 = false;
    bool mCodePageKnown = false;
    QList<FieldInfo> mFields;
    QHash<QString, int> mFieldByName;  // lower-case name -> index
    // Parts and columns are filled in when first read, hence mutable.
    enum ShapeState : unsigned char { ShapeNone, ShapeUnread, ShapeRead };
    mutable std::vector<FeatureGeometry> mGeometries;  // bounds from opening, parts once read
    mutable std::vector<unsigned char> mShapeState;
    std::unique_ptr<shapefile::ShapeRecords> mRecords;  // the .shp as read when opened
    std::vector<char> mDeleted;
    mutable std::vector<Column> mColumns;
    mutable std::vector<char> mColumnRead;
    mutable std::unique_ptr<data::DbaseTable> mTable;  // the .dbf as read, until every column is read
    int mFeatureIdField = -1;
    mutable std::vector<int> mStoredIds;       // per record, 0 for none; only with a featureid field
    mutable QHash<int, int> mIndexOfStoredId;  // stored featureid -> index
    mutable double mLargestStoredNumber = 0;   // largest whole number in the featureid field, ids or not
    int mLiveCount = 0;
    std::unique_ptr<GeosStore> mGeos;
    QString mIndexError;
    /// What identifies a file's state on disk: a commit of another program changes at least one.
    struct FileStamp
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &path);
    QList<FileStamp> mStamps;
    quint64 mChangeCount = 0;
};

} // namespace korvis::map
