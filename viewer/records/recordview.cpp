/*
 * Helpers shared by the record viewers: the attribute text of the current feature, the main window
 * they drive, and the geometry of zooming. featuresBox unites the boxes of a set's rows,
 * zoomTowards turns that box into the next view, and applyFullViewRule resets a view that shares
 * no edge with the full extent. expressionNumber screens relation values before they enter a map
 * expression.
 */
#include "recordview.h"

#include "viewer/workspace/frmspatial.h"

#include "platform/map/dataset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"

#include <QRegularExpression>

namespace korvis::viewer {

QString featureAttributeText(const map::FeatureSetPtr &features, const AttributeUnits &units)
{
    if (!features || features->Eof() || features->Bof())
        return {};
    QString text;
    // The table description lists the data set's own fields; each is read by its position, so a
    // name that two fields share still reads each once. A stored featureid field is the
    // component's featureid column and reads the feature's id.
    const QList<map::FieldInfo> &fields = features->dataSet()->fields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const map::FieldInfo &info = fields[i];
        const map::Field field = features->Fields(features->columnOfField(int(i)));
        // E.g. a field AREA with value text 3.2 and area unit " sq. kilometers" gives "AREA: 3.2
        // sq. kilometers" followed by CR LF.
        text += info.name + QStringLiteral(": ") + field.valueText();
        if (info.name == QLatin1String("AREA"))
            text += units.area;
        else if (info.name == QLatin1String("PERIMETER") || info.name == QLatin1String("LENGTH"))
            text += units.length;
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString attributeValueText(const map::FeatureSetPtr &features, const QString &exactName)
{
    if (!features || features->Eof() || features->Bof())
        return {};
    const QList<map::FieldInfo> &fields = features->dataSet()->fields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Exact, case-sensitive match; the first field of that name wins.
        if (fields[i].name == exactName)
            return features->Fields(features->columnOfField(int(i))).valueText();
    }
    return {};
}

frmSpatial &recordsMainWindow()
{
    return *ui::Forms::get<frmSpatial>();
}

bool applyFullViewRule(map::MapControl &map)
{
    const map::Rectangle view = map.Extent();
    const map::Rectangle full = map.FullExtent();
    // All four edges must differ; a view that shares even its left edge with the full extent is
    // kept, and false is returned.
    if (view.Left() != full.Left() && view.Right() != full.Right() && view.Top() != full.Top()
        && view.Bottom() != full.Bottom()) {
        map.setExtent(full);
        return true;
    }
    return false;
}

std::optional<map::Rectangle> featuresBox(const map::FeatureSetPtr &features, bool pointBoxes)
{
    if (!features)
        return std::nullopt;
    std::optional<map::Rectangle> box;
    for (features->MoveFirst(); !features->Eof(); features->MoveNext()) {
        const map::Shape shape = features->shape();
        map::Rectangle row;
        if (pointBoxes && shape.asPoint()) {
            const map::Point &p = *shape.asPoint();
            // E.g. a point at (100, 50) gives left 99, top 60, right 101, bottom 40.
            row = map::Rectangle(p.X() - 1, p.Y() + 10, p.X() + 1, p.Y() - 10);
        } else {
            row = shape.Extent();
        }
        // The first row seeds the box and later rows only widen it, so an empty set returns none.
        if (!box) {
            box = row;
            continue;
        }
        if (row.Left() < box->Left())
            box->setLeft(row.Left());
        if (row.Bottom() < box->Bottom())
            box->setBottom(row.Bottom());
        if (row.Right() > box->Right())
            box->setRight(row.Right());
        if (row.Top() > box->Top())
            box->setTop(row.Top());
    }
    return box;
}

map::Rectangle zoomTowards(const map::Rectangle &box, const map::Rectangle &view)
{
    // E.g. a box with left 0, top 10, right 10, bottom 0 in a view of 0, 100, 100, 0 is smaller
    // both ways and becomes 0, 55, 55, 0; a box as wide as the view or wider is returned
    // unchanged.
    if (!(box.Width() < view.Width() && box.Height() < view.Height()))
        return box;
    return map::Rectangle((box.Left() + view.Left()) / 2, (box.Top() + view.Top()) / 2,
                          (box.Right() + view.Right()) / 2, (box.Bottom() + view.Bottom()) / 2);
}

std::optional<QString> expressionNumber(const QString &text)
{
    // Accepts forms such as 12, -3.5, .5 and 1e5 after trimming; " 12 " gives "12", while empty
    // text or "12a" gives none.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString trimmed = text.trimmed();
    if (number.match(trimmed).hasMatch())
        return trimmed;
    return std::nullopt;
}

} // namespace korvis::viewer
