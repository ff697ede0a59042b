#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace korvis::map {

class FeatureSet;

/// Type codes of fields.
enum FieldTypeCode : int {
    FieldTypeLong = 3,
    FieldTypeDouble = 5,
    FieldTypeDate = 7,
    FieldTypeText = 8,
    FieldTypeBoolean = 11,
    // The field "Shape" reports the shape type code: 21, 22 or 23.
};

/// Description of one attribute column of a data set's .dbf table.
struct FieldInfo
{
    QString name;
    int type = FieldTypeText;  ///< FieldTypeCode
    char dbfType = 'C';        ///< 'N', 'F', 'C', 'D' or 'L'
    int width = 0;
    int decimals = 0;
};

/// One field of a feature set, bound to the set's cursor: Value() always reads the feature the
/// set stands on at the time of the call (or the pending value while a record is being added or
/// edited). Holds the feature set alive.
///
/// Values: long → int (qlonglong past int; a fraction the file holds in a long field → double),
/// double → double, date → QDate, text → QString, Boolean → bool, "Shape" →
/// korvis::map::Shape (QVariant::value<Shape>()), a Null value → an invalid QVariant.
class Field
{
public:
    Field(std::shared_ptr<FeatureSet> set, int column) : mSet(std::move(set)), mColumn(column) {}

    QString Name() const;
    /// 3, 5, 7, 8, 11; for "Shape" the shape type code 21, 22 or 23.
    int Type() const;
    /// Throws MapError when the set stands on no feature.
    QVariant Value() const;
    /// The value's text form: numbers in the C locale ("12", "1234.5"), dates "yyyy-MM-dd",
    /// Booleans "True"/"False", texts as stored (trailing blanks dropped), Null "", a shape
    /// "Point", "Line" or "Polygon".
    QString valueText() const;
    /// Sets the value while the set is adding (AddNew) or editing (Edit) a record; the change is
    /// stored by FeatureSet::Update. Throws MapError outside AddNew/Edit and for "featureid".
    void setValue(const QVariant &value);

    int column() const { return mColumn; }

private:
    std::shared_ptr<FeatureSet> mSet;
    int mColumn;
};

} // namespace korvis::map
