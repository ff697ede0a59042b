// featureid: the component's own id (record number + 1) where the .dbf has no featureid field, the
// stored field's checked value where it has one, and in either case one column of that name.

#include "fixtures.h"

#include "platform/map/featureset.h"
#include "platform/map/maperror.h"

#include <shapefil.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace korvis::map;
using korvis::test::FixtureField;
using korvis::test::FixtureRecord;
using korvis::test::ScopedTestDir;

namespace {

struct IdCase
{
    const char *name;
    QList<FixtureField> fields;
    QList<QVariant> featureids;   // the stored featureid of each record (unused without the field)
    int records;
    QStringList columns;          // the feature set's field names by position
    std::vector<int> ids;         // the featureid each record ends up with, 0 for Null
};

/// Every record gets the name "r<record number>" and the code 100 + record number, so a column
/// read from the wrong position shows.
std::shared_ptr<DataSet> writeCase(const QString &dir, const IdCase &c)
{
    QList<FixtureRecord> records;
    for (int i = 0; i < c.records; ++i) {
        QList<QVariant> values;
        for (const FixtureField &f : c.fields) {
            if (f.name.compare(QLatin1String("featureid"), Qt::CaseInsensitive) == 0)
                values << c.featureids.value(i);
            else if (f.name == QLatin1String("NAME"))
                values << QStringLiteral("r%1").arg(i + 1);
            else
                values << 100 + i + 1;
        }
        records.append({{QPolygonF{QPointF(i, i)}}, values});
    }
    test::writeFixture(dir, QString::fromLatin1(c.name), SHPT_POINT, c.fields, records);
    return DataSet::open(QDir(dir).filePath(QString::fromLatin1(c.name) + QStringLiteral(".shp")));
}

std::vector<int> found(const std::shared_ptr<DataSet> &data, const QString &expression)
{
    MapLayer layer;
    layer.setDataSet(data);
    return test::idsOf(layer.SearchExpression(expression));
}

const FixtureField kName{QStringLiteral("NAME"), 'C', 10};
const FixtureField kCode{QStringLiteral("CODE"), 'N', 6};

const QList<IdCase> &idCases()
{
    static const QList<IdCase> cases{
        {"plain", {kName, kCode}, {}, 3, {"Shape", "featureid", "NAME", "CODE"}, {1, 2, 3}},
        // The sample basin's layers: the stored ids are the record numbers.
        {"numbered", {{QStringLiteral("featureid"), 'N', 9}, kName, kCode}, {1, 2, 3}, 3,
         {"Shape", "featureid", "NAME", "CODE"}, {1, 2, 3}},
        // Stored between other fields, in capitals, and not the record numbers.
        {"own", {kName, {QStringLiteral("FEATUREID"), 'N', 9}, kCode}, {30, 10, 20}, 3,
         {"Shape", "featureid", "NAME", "CODE"}, {30, 10, 20}},
        // Untrusted values: Null, a repeated 7 (both copies), a fraction, zero, a negative, a number
        // beyond an int; only the plain unique whole number stays an id.
        {"untrusted", {kName, {QStringLiteral("featureid"), 'N', 15, 2}, kCode},
         {QVariant(), 7, 7, 2.5, 0, -3, 3e9, 5}, 8, {"Shape", "featureid", "NAME", "CODE"},
         {0, 0, 0, 0, 0, 0, 0, 5}},
        // A text field: a text that reads as a whole number is the id.
        {"text", {{QStringLiteral("featureid"), 'C', 10}, kName},
         {QStringLiteral(" 4"), QStringLiteral("x1"), QVariant(), QStringLiteral("12")}, 4,
         {"Shape", "featureid", "NAME"}, {4, 0, 0, 12}},
        // A field of True/False holds no ids.
        {"logical", {kName, {QStringLiteral("FeatureId"), 'L', 1}}, {true, false}, 2, {"Shape", "featureid", "NAME"},
         {0, 0}},
    };
    return cases;
}

} // namespace

TEST(FeatureId, OneColumnWithTheStoredOrOwnIds)
{
    ScopedTestDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    for (const IdCase &c : idCases()) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<DataSet> data = writeCase(folder, c);
        MapLayer layer;
        layer.setDataSet(data);
        const FeatureSetPtr set = layer.Records();

        // The field list (the query builder's) names featureid once, and every other field is
        // read at its own position.
        QStringList columns;
        for (int column = 0; column < set->FieldCount(); ++column)
            columns << set->Fields(column).Name();
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(set->Fields(QStringLiteral("FEATUREID")).column(), 1);
        EXPECT_EQ(set->Fields(1).Type(), FieldTypeLong);
        const int nameColumn = set->fieldColumn(QStringLiteral("NAME"));
        for (int f = 0; f < data->fields().size(); ++f)
            EXPECT_EQ(set->Fields(set->columnOfField(f)).Name().compare(data->fields()[f].name, Qt::CaseInsensitive), 0);

        std::vector<int> ids;
        int record = 0;
        for (set->MoveFirst(); !set->Eof(); set->MoveNext(), ++record) {
            const QVariant id = set->Fields(QStringLiteral("featureid")).Value();
            ids.push_back(id.isValid() ? id.toInt() : 0);
            EXPECT_EQ(set->Fields(nameColumn).valueText(), QStringLiteral("r%1").arg(record + 1));
            EXPECT_EQ(set->Fields(1).valueText(), id.isValid() ? QString::number(id.toInt()) : QString());
        }
        EXPECT_EQ(ids, c.ids);

        // Every id names its one feature: by the data set's lookup, by an expression, and by the
        // hash lookup a long Or of equalities becomes. A feature without an id is found by none.
        QStringList terms{QStringLiteral("featureid = 999999"), QStringLiteral("featureid = 7"),
                          QStringLiteral("featureid = 0"), QStringLiteral("featureid = 2147483647")};
        std::vector<int> withIds;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            if (c.ids[i] == 0)
                continue;
            EXPECT_EQ(data->indexOfFeatureId(c.ids[i]), int(i));
            EXPECT_EQ(found(data, QStringLiteral("featureid = %1").arg(c.ids[i])), std::vector<int>{c.ids[i]});
            terms << QStringLiteral("featureid = %1").arg(c.ids[i]);
            withIds.push_back(c.ids[i]);
        }
        EXPECT_EQ(found(data, terms.join(QStringLiteral(" or "))), withIds);
        EXPECT_EQ(found(data, QStringLiteral("featureid > 0")), withIds);
        EXPECT_EQ(found(data, QStringLiteral("[FeatureID] like '*'")), withIds);
        for (qint64 none : {qint64(0), qint64(-3), qint64(7), qint64(3000000000)})
            EXPECT_EQ(data->indexOfFeatureId(none), -1) << none;
    }
}

TEST(FeatureId, NewFeaturesGetTheNextStoredIdAndIdsCannotBeSet)
{
    ScopedTestDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const IdCase &own = idCases()[2];
    const std::shared_ptr<DataSet> data = writeCase(folder, own);
    MapLayer layer;
    layer.setDataSet(data);
    FeatureSetPtr set = layer.Records();

    // A deleted feature's id stays taken: the new feature follows the largest id ever stored.
    set->MoveFirst();  // featureid 30
    set->Delete();
    EXPECT_EQ(data->indexOfFeatureId(30), -1);
    set->AddNew();
    EXPECT_THROW(set->Fields(QStringLiteral("featureid")).setValue(5), MapError);
    set->Fields(QStringLiteral("Shape")).setValue(QVariant::fromValue(Shape(Point(9, 9))));
    set->Fields(QStringLiteral("NAME")).setValue(QStringLiteral("new"));
    set->Update();
    EXPECT_EQ(set->Fields(QStringLiteral("featureid")).Value().toInt(), 31);
    EXPECT_THROW(data->updateFeature(1, std::nullopt, {{data->featureIdField(), 99}}), MapError);

    // Written to the file: read again, the stored field holds it and the feature keeps its id.
    const auto reread = DataSet::open(data->shpPath());
    const int index = reread->indexOfFeatureId(31);
    ASSERT_EQ(index, 3);
    EXPECT_EQ(reread->value(index, reread->featureIdField()).toInt(), 31);
    EXPECT_EQ(reread->valueText(index, reread->fieldIndex(QStringLiteral("NAME"))), QStringLiteral("new"));
    EXPECT_EQ(reread->featureId(1), 10);

    // A stored number beyond the id range leaves no id for a new feature: refused, nothing written.
    const std::shared_ptr<DataSet> untrusted = writeCase(folder, idCases()[3]);
    EXPECT_THROW(untrusted->addFeature(Shape(Point(1, 1)), {}), MapError);
    EXPECT_EQ(DataSet::open(untrusted->shpPath())->featureCount(), 8);
}
