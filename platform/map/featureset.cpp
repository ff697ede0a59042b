/*
 * Presents a data set's features as a record cursor with columns and an edit buffer. A FeatureSet
 * holds a list of data set feature indexes and a position in it; features deleted in the data set,
 * through this set or any other, are skipped on every move and left out of every count. Columns
 * are Shape at 0, featureid at 1, then the data set's attribute fields, with a stored featureid
 * field not shown twice. AddNew or Edit opens a buffer that setValue fills and Update writes to
 * the data set; each move, CancelUpdate or new AddNew/Edit discards it. Field objects forward to
 * their set by column.
 */
#include "featureset.h"

#include "dataset.h"
#include "maperror.h"

#include <QLocale>

namespace korvis::map {

namespace {

constexpr int ShapeColumn = 0;
constexpr int FeatureIdColumn = 1;
constexpr int FirstAttributeColumn = 2;

} // namespace

// Fields hands out shared_from_this, so each set must be owned by a shared_ptr such as the one
// made here.
std::shared_ptr<FeatureSet> FeatureSet::create(std::shared_ptr<DataSet> dataSet, std::vector<int> features)
{
    return std::shared_ptr<FeatureSet>(new FeatureSet(std::move(dataSet), std::move(features)));
}

FeatureSet::FeatureSet(std::shared_ptr<DataSet> dataSet, std::vector<int> features)
    : mDataSet(std::move(dataSet))
    , mFeatures(std::move(features))
{
    // A set without a data set is refused, since every member below reaches through mDataSet.
    if (!mDataSet)
        throw MapError(QStringLiteral("A feature set needs a data set"));
    // The position starts on the first live feature, or at the end when there is none.
    MoveFirst();
}

bool FeatureSet::live(int position) const
{
    // `position` must lie within 0 to size - 1; callers check it first.
    return !mDataSet->isDeleted(mFeatures[size_t(position)]);
}

void FeatureSet::MoveFirst()
{
    dropEdit();
    mPosition = 0;
    while (mPosition < int(mFeatures.size()) && !live(mPosition))
        ++mPosition;
}

void FeatureSet::MoveNext()
{
    dropEdit();
    // At or past the end the position stays put, so repeated calls cannot run beyond size.
    if (mPosition >= int(mFeatures.size()))
        return;
    ++mPosition;
    while (mPosition < int(mFeatures.size()) && !live(mPosition))
        ++mPosition;
}

void FeatureSet::MoveLast()
{
    dropEdit();
    mPosition = int(mFeatures.size()) - 1;
    while (mPosition >= 0 && !live(mPosition))
        --mPosition;
    // With no live feature the cursor is parked at the end (size), not at -1, so Eof holds as well
    // as Bof.
    if (mPosition < 0)
        mPosition = int(mFeatures.size());  // no feature: EOF
}

void FeatureSet::MovePrevious()
{
    dropEdit();
    // -1 is the before-first position; MovePrevious from there does nothing.
    if (mPosition < 0)
        return;
    --mPosition;
    while (mPosition >= 0 && !live(mPosition))
        --mPosition;
}

bool FeatureSet::Eof() const
{
    // Before the first feature, Eof is only true when the set has no live feature at all.
    if (mPosition < 0)
        return Count() == 0;
    // The position itself may hold a feature deleted through another set since the last move, so
    // every later position is checked: at position 2 of 4 with entries 2 and 3 deleted, Eof is
    // true.
    for (int p = mPosition; p < int(mFeatures.size()); ++p) {
        if (live(p))
            return false;
    }
    return true;
}

bool FeatureSet::Bof() const
{
    return mPosition < 0 || Count() == 0;
}

int FeatureSet::Count() const
{
    // Counted afresh each call so deletions made through other sets show at once; this costs one
    // pass over the list.
    int count = 0;
    for (int index : mFeatures) {
        if (!mDataSet->isDeleted(index))
            ++count;
    }
    return count;
}

int FeatureSet::currentFeatureIndex() const
{
    // A feature deleted through another set while this one stood on it counts as gone.
    if (mPosition < 0 || mPosition >= int(mFeatures.size()) || !live(mPosition))
        return -1;
    return mFeatures[size_t(mPosition)];
}

int FeatureSet::FieldCount() const
{
    // A stored featureid field is column 1 and not listed again among the attribute columns.
    const int stored = mDataSet->featureIdField() >= 0 ? 1 : 0;
    // For example 5 data set fields with a stored featureid gives 2 + 5 - 1 = 6 columns.
    return FirstAttributeColumn + int(mDataSet->fields().size()) - stored;
}

int FeatureSet::columnOfField(int field) const
{
    const int stored = mDataSet->featureIdField();
    if (stored >= 0 && field == stored)
        return FeatureIdColumn;
    // With featureid stored as field 2: fields 0 and 1 go to columns 2 and 3, field 2 to column 1,
    // fields 3 and 4 to columns 4 and 5.
    return FirstAttributeColumn + field - (stored >= 0 && field > stored ? 1 : 0);
}

int FeatureSet::fieldOfColumn(int column) const
{
    // Column 0 has no data set field (-1); column 1 is the stored featureid field, or -1 when none
    // is stored.
    if (column < FirstAttributeColumn)
        return column == FeatureIdColumn ? mDataSet->featureIdField() : -1;
    const int stored = mDataSet->featureIdField();
    const int field = column - FirstAttributeColumn;
    // The inverse of columnOfField: with featureid stored as field 2, column 4 gives field 2,
    // which is then shifted past the stored one to field 3.
    return stored >= 0 && field >= stored ? field + 1 : field;
}

void FeatureSet::checkColumn(int column) const
{
    if (column < 0 || column >= FieldCount())
        throw MapError(QStringLiteral("Field %1 is outside 0 to %2").arg(column).arg(FieldCount() - 1));
}

Field FeatureSet::Fields(int column)
{
    checkColumn(column);
    return Field(shared_from_this(), column);
}

Field FeatureSet::Fields(const QString &name)
{
    const int column = fieldColumn(name);
    if (column < 0)
        throw MapError(QStringLiteral("There is no field %1 in %2").arg(name, mDataSet->Name()));
    return Field(shared_from_this(), column);
}

int FeatureSet::fieldColumn(const QString &name) const
{
    // The names Shape and featureid are matched before the data set's fields, so a data set field
    // named Shape cannot be reached by name.
    if (name.compare(QLatin1String("Shape"), Qt::CaseInsensitive) == 0)
        return ShapeColumn;
    if (name.compare(QLatin1String("featureid"), Qt::CaseInsensitive) == 0)
        return FeatureIdColumn;
    const int field = mDataSet->fieldIndex(name);
    return field < 0 ? -1 : columnOfField(field);
}

QString FeatureSet::fieldName(int column) const
{
    checkColumn(column);
    if (column == ShapeColumn)
        return QStringLiteral("Shape");
    if (column == FeatureIdColumn)
        return QStringLiteral("featureid");
    return mDataSet->fields()[fieldOfColumn(column)].name;
}

int FeatureSet::fieldType(int column) const
{
    checkColumn(column);
    if (column == ShapeColumn)
        return mDataSet->shapeType();
    if (column == FeatureIdColumn)
        return FieldTypeLong;
    return mDataSet->fields()[fieldOfColumn(column)].type;
}

Shape FeatureSet::shape() const
{
    // A pending shape wins in both edit modes; a new feature without one has the null shape.
    if (mEditMode != EditMode::None && mShapePending)
        return mPendingShape;
    if (mEditMode == EditMode::AddNew)
        return {};
    const int index = currentFeatureIndex();
    // Unlike value, this gives a null shape rather than throwing when there is no current feature.
    return index < 0 ? Shape() : mDataSet->shape(index);
}

QVariant FeatureSet::value(int column) const
{
    checkColumn(column);
    // A new feature has no id until Update adds it, and a field not set yet reads as an empty
    // QVariant.
    if (mEditMode == EditMode::AddNew) {
        if (column == ShapeColumn)
            return mShapePending && !mPendingShape.isNull() ? QVariant::fromValue(mPendingShape) : QVariant();
        if (column == FeatureIdColumn)
            return {};
        return mPendingValues.value(fieldOfColumn(column));
    }
    // In Edit, only the shape and fields given to setValue are overridden; the rest, and
    // featureid, come from the stored feature.
    if (mEditMode == EditMode::Edit) {
        if (column == ShapeColumn && mShapePending)
            return mPendingShape.isNull() ? QVariant() : QVariant::fromValue(mPendingShape);
        if (column >= FirstAttributeColumn && mPendingValues.contains(fieldOfColumn(column)))
            return mPendingValues.value(fieldOfColumn(column));
    }
    const int index = currentFeatureIndex();
    if (index < 0)
        throw MapError(QStringLiteral("No current feature in %1 (the set is at its end)").arg(mDataSet->Name()));
    if (column == ShapeColumn) {
        const Shape s = mDataSet->shape(index);
        return s.isNull() ? QVariant() : QVariant::fromValue(s);
    }
    if (column == FeatureIdColumn) {
        const qint64 id = mDataSet->featureId(index);
        // Ids of 0 or below read as Null.
        return id > 0 ? QVariant(int(id)) : QVariant();
    }
    return mDataSet->value(index, fieldOfColumn(column));
}

QString FeatureSet::valueText(int column) const
{
    checkColumn(column);
    if (column == ShapeColumn) {
        const QVariant v = value(column);
        if (!v.isValid())
            return {};
        switch (v.value<Shape>().shapeType()) {
        case ShapeTypePoint:
            return QStringLiteral("Point");
        case ShapeTypeLine:
            return QStringLiteral("Line");
        default:
            return QStringLiteral("Polygon");
        }
    }
    // Pending values have not been stored yet, so they are formatted here; stored values keep the
    // data set's own formatting.
    const bool pending = mEditMode == EditMode::AddNew
                         || (mEditMode == EditMode::Edit && mPendingValues.contains(fieldOfColumn(column)));
    if (!pending || column == FeatureIdColumn) {
        const QVariant v = value(column);  // throws at EOF
        if (column == FeatureIdColumn)
            return v.isValid() ? QString::number(v.toInt()) : QString();
        return mDataSet->valueText(currentFeatureIndex(), fieldOfColumn(column));
    }
    const QVariant v = value(column);
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
        // The C locale and 15 significant digits give locale-independent text, e.g. 0.1 gives
        // "0.1".
        return QLocale::c().toString(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

void FeatureSet::setValue(int column, const QVariant &value)
{
    checkColumn(column);
    if (mEditMode == EditMode::None)
        throw MapError(QStringLiteral("Call AddNew or Edit before setting field %1").arg(fieldName(column)));
    if (column == FeatureIdColumn)
        throw MapError(QStringLiteral("The field featureid cannot be set"));
    if (column == ShapeColumn) {
        Shape shape;
        // A Shape or any of its kinds is taken as a Shape; an empty QVariant leaves the null
        // shape, which clears the shape.
        if (value.metaType() == QMetaType::fromType<Shape>())
            shape = value.value<Shape>();
        else if (value.metaType() == QMetaType::fromType<Polygon>())
            shape = value.value<Polygon>();
        else if (value.metaType() == QMetaType::fromType<Point>())
            shape = value.value<Point>();
        else if (value.metaType() == QMetaType::fromType<Line>())
            shape = value.value<Line>();
        else if (value.metaType() == QMetaType::fromType<Rectangle>())
            shape = value.value<Rectangle>();
        else if (value.isValid())
            throw MapError(QStringLiteral("The field Shape takes a shape"));
        mPendingShape = shape;
        if (!mPendingShape.isNull() && mPendingShape.shapeType() != mDataSet->shapeType())
            throw MapError(QStringLiteral("This shape cannot be stored in %1").arg(mDataSet->Name()));
        mShapePending = true;
        return;
    }
    const int field = fieldOfColumn(column);
    // Checked now so that the caller learns at once which value does not fit.
    mPendingValues.insert(field, mDataSet->checkedValue(field, value));
}

void FeatureSet::AddNew()
{
    // Any edit still open is discarded; the position stays where it was.
    dropEdit();
    mEditMode = EditMode::AddNew;
}

void FeatureSet::Edit()
{
    // Checked before dropEdit, so a failed Edit leaves an open edit untouched.
    if (currentFeatureIndex() < 0)
        throw MapError(QStringLiteral("No current feature in %1 to edit").arg(mDataSet->Name()));
    dropEdit();
    mEditMode = EditMode::Edit;
}

void FeatureSet::Update()
{
    if (mEditMode == EditMode::None)
        throw MapError(QStringLiteral("Update without AddNew or Edit"));
    if (mEditMode == EditMode::AddNew) {
        // The buffer is dropped only after addFeature returns, so if it throws the pending values
        // remain for a retry.
        const int index = mDataSet->addFeature(mShapePending ? mPendingShape : Shape(), mPendingValues);
        dropEdit();
        // The new feature joins this set at its end and becomes current.
        mFeatures.push_back(index);
        mPosition = int(mFeatures.size()) - 1;
        return;
    }
    const int index = currentFeatureIndex();
    if (index < 0)
        throw MapError(QStringLiteral("The feature being edited in %1 no longer exists").arg(mDataSet->Name()));
    // An empty optional passes no shape, where an engaged one holds a shape set through setValue,
    // even a null one.
    std::optional<Shape> shape;
    if (mShapePending)
        shape = mPendingShape;
    mDataSet->updateFeature(index, shape, mPendingValues);
    dropEdit();
}

void FeatureSet::CancelUpdate()
{
    dropEdit();
}

void FeatureSet::Delete()
{
    const int index = currentFeatureIndex();
    if (index < 0)
        throw MapError(QStringLiteral("No current feature in %1 to delete").arg(mDataSet->Name()));
    dropEdit();
    mDataSet->deleteFeature(index);
    // Erasing the entry leaves the position on the following one, which is then moved past deleted
    // entries, possibly to the end.
    mFeatures.erase(mFeatures.begin() + mPosition);
    while (mPosition < int(mFeatures.size()) && !live(mPosition))
        ++mPosition;
}

// Every move calls this, so pending values never carry over to another feature.
void FeatureSet::dropEdit()
{
    mEditMode = EditMode::None;
    mShapePending = false;
    mPendingShape = Shape();
    mPendingValues.clear();
}

// ---------------------------------------------------------------------------------------------

QString Field::Name() const
{
    // A Field keeps only its column, so each read follows the set's position at the time of the
    // call.
    return mSet->fieldName(mColumn);
}

int Field::Type() const
{
    return mSet->fieldType(mColumn);
}

QVariant Field::Value() const
{
    return mSet->value(mColumn);
}

QString Field::valueText() const
{
    return mSet->valueText(mColumn);
}

void Field::setValue(const QVariant &value)
{
    mSet->setValue(mColumn, value);
}

} // namespace korvis::map
