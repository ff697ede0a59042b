#pragma once

#include "field.h"
#include "shape.h"

#include <QHash>

#include <memory>
#include <vector>

namespace korvis::map {

class DataSet;

/// Features of one data set, in data-set order, with ONE cursor shared by everyone who holds the
/// set: a history slot and a global holding the same FeatureSetPtr see the same current feature.
///
/// Columns in order: 0 "Shape", 1 "featureid" (long, the feature's stable id in its data set,
/// DataSet::featureId; Null for a feature without one), then the data set's attribute fields in
/// .dbf order. Where the .dbf has its own featureid field, that field is column 1 and is not listed
/// again, so the name always means one column. Fields are found by name without regard to case. A search returns a set standing on its first feature (or at EOF when empty).
///
/// Editing: AddNew or Edit, set values through Fields(...).setValue, then Update, which writes the
/// record to the .shp/.shx/.dbf at once. Delete removes the current feature. Moving the cursor
/// drops a pending AddNew/Edit. Features deleted elsewhere are skipped by the cursor.
class FeatureSet : public std::enable_shared_from_this<FeatureSet>
{
public:
    static std::shared_ptr<FeatureSet> create(std::shared_ptr<DataSet> dataSet, std::vector<int> features);

    void MoveFirst();
    void MoveNext();
    void MoveLast();
    void MovePrevious();
    /// True when the set stands past its last feature (always for an empty set).
    bool Eof() const;
    /// True when the set stands before its first feature.
    bool Bof() const;

    /// Number of (not deleted) features.
    int Count() const;
    int FieldCount() const;
    /// Throws MapError for an index outside 0 .. FieldCount() - 1.
    Field Fields(int column);
    /// Throws MapError naming the field when there is none of that name.
    Field Fields(const QString &name);
    /// Column of a field name (no case), or -1.
    int fieldColumn(const QString &name) const;
    /// Column of the data set's attribute field `field` (its index in DataSet::fields()): 1 for a
    /// stored featureid field.
    int columnOfField(int field) const;

    /// The current feature's shape (null shape at EOF or BOF).
    Shape shape() const;

    // Editing
    /// Starts a new record; nothing is written until Update.
    void AddNew();
    /// Starts editing the current feature. Throws MapError at EOF/BOF.
    void Edit();
    /// Stores the pending new or edited record; the set then stands on it (a new record is added
    /// at the end of the set). A text longer than its field or a number that does not fit is
    /// refused with MapError and nothing is written.
    void Update();
    /// Drops a pending AddNew/Edit.
    void CancelUpdate();
    /// Deletes the current feature from the data set's files; the set then stands on the next one.
    void Delete();
    /// Accepted for callers that ask for it; every store is written through at once anyway.
    void setAutoFlush(bool) {}
    /// True while AddNew or Edit is pending.
    bool isEditing() const { return mEditMode != EditMode::None; }

    // Fast access for drawing and searching: does not move the cursor.
    const std::shared_ptr<DataSet> &dataSet() const { return mDataSet; }
    /// Data-set indexes of the members, in order (may include features deleted meanwhile;
    /// DataSet::isDeleted tells).
    const std::vector<int> &featureIndexes() const { return mFeatures; }
    /// Data-set index of the current feature, or -1 at EOF/BOF.
    int currentFeatureIndex() const;

    // Used by Field.
    QString fieldName(int column) const;
    int fieldType(int column) const;
    QVariant value(int column) const;
    QString valueText(int column) const;
    void setValue(int column, const QVariant &value);

private:
    FeatureSet(std::shared_ptr<DataSet> dataSet, std::vector<int> features);
    enum class EditMode { None, AddNew, Edit };
    void dropEdit();
    bool live(int position) const;
    /// The attribute field index of a column; for column 1 the stored featureid field (or -1),
    /// for "Shape" -1.
    int fieldOfColumn(int column) const;
    void checkColumn(int column) const;

    std::shared_ptr<DataSet> mDataSet;
    std::vector<int> mFeatures;
    int mPosition = 0;  // -1 BOF, size() EOF
    EditMode mEditMode = EditMode::None;
    bool mShapePending = false;
    Shape mPendingShape;
    QHash<int, QVariant> mPendingValues;  // attribute field index -> value
};

using FeatureSetPtr = std::shared_ptr<FeatureSet>;

} // namespace korvis::map
