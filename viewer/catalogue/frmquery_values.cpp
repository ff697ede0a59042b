// The possible-values list of the query builder.

#include "viewer/catalogue/frmquery.h"

#include "viewer/catalogue/criteria.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QComboBox>
#include <QRadioButton>

#include <optional>

namespace korvis::viewer {

namespace {

/// The catalogue fields that are memo columns: they have too many distinct values to list.
bool isMemoListText(const QString &listText)
{
    static const QStringList memoFields = {QStringLiteral("Note"), QStringLiteral("Theme Keywords"),
                                           QStringLiteral("Journal Title"), QStringLiteral("Title"),
                                           QStringLiteral("Abstract")};
    // Matched exactly, case included, against the text shown in the field list, not against
    // `CurrentField`.
    return memoFields.contains(listText);
}

/// A catalogue value's text form, numbers in the C locale as everywhere else.
QString engineValueText(const QVariant &value)
{
    // An invalid or null value becomes the empty text, which `listValues` then skips.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        // Fifteen significant digits in 'g' form print 0.1 as "0.1" and 2.0 as "2", with no long
        // binary tail.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

/// Adds each value of the source in row order, skipping empty values and a value equal to the one
/// listed just before it.
template <typename NextValue>
void listValues(frmQuery &form, NextValue nextValue)
{
    QString lastListed = QStringLiteral("Junk");
    while (std::optional<QString> value = nextValue()) {
        if (value->isEmpty() || *value == lastListed)
            continue;
        form.addValueSorted(*value);
        lastListed = *value;
    }
}

} // namespace

// A binary search for the first entry that sorts after the value. Example: with "apple", "Banana",
// "cherry", inserting "banana" compares equal to "Banana" at 1 (low becomes 2), then "cherry" at 2
// is greater (high becomes 2), so it goes in at 2.
int frmQuery::addValueSorted(const QString &value)
{
    // After every entry that sorts before or equal to it, so equal entries keep their order.
    int low = 0;
    int high = cboValue->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (QString::compare(cboValue->itemText(middle), value, Qt::CaseInsensitive) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    cboValue->insertItem(low, value);
    return low;
}

void frmQuery::cmdGetValues_Click()
{
    const QString listText = cboField->currentText();
    if (listText.isEmpty())
        return;

    // The empty message first restores the default pointer and shows "Ready"; the wait text and
    // hourglass follow.
    MsgBar(QString(), true);
    MsgBar(QStringLiteral("Getting Possible Values, please wait..."), true);
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // The list and edit text are emptied before any early return, so a refused field leaves the
    // value box empty.
    cboValue->clear();
    cboValue->setEditText(QString());

    if (catalogueTarget()) {
        if (isMemoListText(listText)) {
            ui::screen().setMousePointer(ui::Pointer::Default);
            ui::msgBox(QStringLiteral("The field ") + listText +
                       QStringLiteral(" is a memo field which cannot have individual values listed"));
            return;
        }
        QString sql;
        const bool spatialReference = CurrentField == QLatin1String(kSpatialReferenceCode);
        // The spatial reference code lists place type codes from the reference table; in From mode
        // only those joined to rows of catseltable, the current catalogue selection, are listed.
        if (spatialReference && opFROM->isChecked()) {
            sql = QStringLiteral("SELECT DISTINCT reference.[PlaceTypeCode] FROM ") +
                  QStringLiteral("reference INNER JOIN catseltable ON reference.[citid] = ") +
                  QStringLiteral("catseltable.[ciid];");
        } else if (spatialReference) {
            sql = QStringLiteral("SELECT DISTINCT PlaceTypeCode FROM reference;");
        } else if (opFROM->isChecked()) {
            sql = QStringLiteral("SELECT DISTINCT ") + CurrentField + QStringLiteral(" FROM catseltable;");
        } else {
            sql = QStringLiteral("SELECT DISTINCT ") + CurrentField + QStringLiteral(" FROM master;");
        }
        const std::shared_ptr<engine::Recordset> rows = CatalogueDb->OpenRecordset(sql);
        const QString field = CurrentField;
        rows->MoveFirst();
        listValues(*this, [&]() -> std::optional<QString> {
            if (rows->EOF_())
                return std::nullopt;
            const QString text = engineValueText(rows->Fields(field).Value());
            rows->MoveNext();
            return text;
        });
    } else {
        // For a layer the list text itself is the field name, so `CurrentField` is overwritten
        // with it before any check.
        CurrentField = listText;
        if (CurrentField == QLatin1String("Shape")) {
            ui::screen().setMousePointer(ui::Pointer::Default);
            ui::msgBox(QStringLiteral("Cannot perform a text query on a Shape field"));
            return;
        }
        map::FeatureSetPtr records;
        // A null `ResultFeatures` leaves `records` null, so the `if` below skips the listing and
        // only the status is reset.
        if (opFROM->isChecked()) {
            // Without a current layer selection there is nothing to list.
            records = ResultFeatures;
        } else {
            frmSpatial *spatial = ui::Forms::get<frmSpatial>();
            // The layer is chosen by the main window's `Combo2` index, the same index the query
            // run uses to pick its target.
            records = spatial->Map1->Layers().Item(spatial->Combo2->currentIndex())->Records();
        }
        if (records) {
            const map::Field field = records->Fields(CurrentField);
            records->MoveFirst();
            listValues(*this, [&]() -> std::optional<QString> {
                if (records->Eof())
                    return std::nullopt;
                const QString text = field.valueText();
                records->MoveNext();
                return text;
            });
        }
    }

    cboValue->update();
    ui::screen().setMousePointer(ui::Pointer::Default);
    // The first sorted value, if any, becomes the edit text, so Add criterion has a value ready at
    // once.
    cboValue->setEditText(cboValue->count() > 0 ? cboValue->itemText(0) : QString());
    cboValue->update();
    cboValue->setFocus();
    MsgBar(QStringLiteral("Ready"), true);
}

} // namespace korvis::viewer
