// The engine's attached dBASE tables and the map's data sets read a .dbf through one reader: the
// same file gives the same values and the same matches through SQL and through a map search.

#include "platform/engine/attachedtables.h"
#include "platform/map/dataconnection.h"
#include "platform/map/dataset.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "tests/attached/sqlitetestdb.h"
#include "tests/attached/dbffixture.h"
#include "tests/common/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <shapefil.h>

using namespace korvis::test;

namespace {

// The text both readers must return for the accented NAME values in the plain file, whichever
// bytes stored them.
const QString kEte = QStringLiteral("\u00e9t\u00e9");

/// Raw bytes of a text value.
QByteArray bytes(const char *raw)
{
    // A QByteArray makes writeValue store the bytes unchanged instead of converting a QString to
    // UTF-8.
    return QByteArray(raw);
}

/// Writes `name`.shp/.shx (one point per row) and .dbf: NAME C(10), CODE N(12,0), RATE N(8,2).
void writeCases(const QString &name, const std::vector<QVariantList> &values)
{
    // The base path has no extension; shapelib adds .shp and .shx, and the .dbf is written beside
    // them under the same base.
    const QByteArray base = QFile::encodeName(QDir::current().filePath(name));
    SHPHandle shp = SHPCreate(base.constData(), SHPT_POINT);
    ASSERT_NE(shp, nullptr);
    double x = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each row gets its own point at x = 10, 20, 30 and so on, so the shape file holds as many
        // records as the .dbf.
        double px = x += 10, py = 5;
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &px, &py, nullptr);
        // Shape index -1 appends the object as a new shape record.
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    // A double field with no decimals lets CODE hold 123456789012, beyond the 32-bit int range,
    // which the 'twelve digits' search needs.
    writeDbf(QString::fromLocal8Bit(base) + QStringLiteral(".dbf"),
             {{"NAME", FTString, 10}, {"CODE", FTDouble, 12, 0}, {"RATE", FTDouble, 8, 2}}, values);
}

/// A value as SQL and the map both can give it: numbers as numbers, whole ones as integers.
QVariant comparable(const QVariant &v)
{
    // Int and LongLong both become long long, so an int from one reader equals a long long from
    // the other. Doubles pass unchanged, which is why RATE 0.0 is expected as 0LL: both readers
    // must give a whole value as an integer.
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    return v;
}

// Rows in record order, and for each search label the matched record numbers counted from 1, as
// the expected {1, 3} shows. Each path fills one Reading and the test compares them whole.
struct Reading
{
    std::vector<QVariantList> rows;
    std::map<QString, std::vector<long long>> matches;
};

// Each condition must parse both as SQL and as a map search expression. 'blank number' meets the
// Null RATE of the plain file's second row.
const std::vector<std::pair<QString, QString>> kSearches = {
    // label, condition in both dialects
    {QStringLiteral("accented"), QStringLiteral("NAME = '%1'").arg(kEte)},
    {QStringLiteral("empty text"), QStringLiteral("NAME = ''")},
    {QStringLiteral("twelve digits"), QStringLiteral("CODE = 123456789012")},
    {QStringLiteral("wide range"), QStringLiteral("CODE > 100000000000")},
    {QStringLiteral("blank number"), QStringLiteral("RATE >= 0")},
};

Reading throughSql(const QString &name)
{
    SqliteTestDb db;
    // The generated statements attach the .dbf found in '.' under its base name, which the SELECTs
    // below quote.
    db.must(korvis::engine::dbaseTableSql(name, QStringLiteral("."), name));
    Reading reading;
    // ORDER BY rowid keeps file order, so rows line up with the map's feature index i.
    const QueryResult all = db.must(QStringLiteral("SELECT NAME, CODE, RATE FROM \"%1\" ORDER BY rowid").arg(name));
    for (const QVariantList &row : all.rows) {
        QVariantList values;
        for (const QVariant &v : row)
            values << comparable(v);
        reading.rows.push_back(values);
    }
    for (const auto &[label, condition] : kSearches) {
        const QueryResult found = db.must(QStringLiteral("SELECT rowid FROM \"%1\" WHERE %2 ORDER BY rowid").arg(name, condition));
        for (const QVariant &id : found.column())
            reading.matches[label].push_back(id.toLongLong());
        // Touching the key makes a search with no hits still appear with an empty list. The map
        // path does the same at its operator[] before checking the result, so the two maps compare
        // equal.
        reading.matches[label];
    }
    return reading;
}

Reading throughMap(const QString &name)
{
    korvis::map::DataConnection connection;
    connection.setDatabase(QDir::currentPath());
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from void functions
    // and this one returns a Reading.
    EXPECT_TRUE(connection.Connect());
    const auto data = connection.FindGeoDataset(name);
    EXPECT_TRUE(data) << connection.lastError().toStdString();
    Reading reading;
    // An empty Reading then fails the row and match comparisons in the test.
    if (!data)
        return reading;
    for (int i = 0; i < data->featureCount(); ++i) {
        QVariantList values;
        for (const char *field : {"NAME", "CODE", "RATE"})
            values << comparable(data->value(i, data->fieldIndex(QString::fromLatin1(field))));
        reading.rows.push_back(values);
    }
    korvis::map::MapLayer layer;
    layer.setDataSet(data);
    for (const auto &[label, condition] : kSearches) {
        auto found = layer.SearchExpression(condition);
        auto &ids = reading.matches[label];
        // A null result leaves the label with the empty list just created, so a refused search
        // counts as no matches.
        if (!found)
            continue;
        for (found->MoveFirst(); !found->Eof(); found->MoveNext())
            ids.push_back(found->Fields(QStringLiteral("featureid")).Value().toLongLong());
    }
    return reading;
}

} // namespace

TEST(OneDbaseReader, SqlAndMapReadTheSameValuesAndFindTheSameRecords)
{
    ScopedTestDir dir;
    // No code page: each text as UTF-8 when it is valid UTF-8, else Latin-1.
    writeCases(QStringLiteral("plain"), {{bytes("\xe9t\xe9"), 123456789012.0, 1.5},
                                         {bytes("   "), 7.0, QVariant()},
                                         {bytes("\xc3\xa9t\xc3\xa9"), QVariant(), 0.0}});
    // A .cpg naming Latin-1 wins over bytes that happen to be valid UTF-8.
    writeCases(QStringLiteral("latin"), {{bytes("\xc3\xa9t\xc3\xa9"), 1.0, 2.0}, {bytes("\xe9t\xe9"), 2.0, 3.0}});
    // The .cpg sits beside latin.dbf under the same base name, so both readers must look for this
    // sidecar file before decoding text.
    QFile cpg(QStringLiteral("latin.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
    cpg.write("ISO-8859-1");
    cpg.close();

    const Reading plainSql = throughSql(QStringLiteral("plain"));
    const Reading plainMap = throughMap(QStringLiteral("plain"));
    // Row 2's blank text and blank RATE are both Null. Row 3's UTF-8 bytes decode to kEte, its
    // unwritten CODE is Null, and RATE 0.0 comes back as 0LL.
    const std::vector<QVariantList> plainExpected{
        {kEte, 123456789012LL, 1.5},
        {QVariant(), 7LL, QVariant()}, // a blank text is Null, as a blank number is
        {kEte, QVariant(), 0LL},
    };
    EXPECT_EQ(plainSql.rows, plainExpected);
    EXPECT_EQ(plainMap.rows, plainExpected);
    EXPECT_EQ(plainSql.matches, plainMap.matches);
    // Records 1 and 3 store different bytes, yet both must decode to kEte and match.
    EXPECT_EQ(plainSql.matches.at(QStringLiteral("accented")), (std::vector<long long>{1, 3}));
    // Only record 1 holds 123456789012; matching it needs the full twelve digits without rounding
    // through a 32-bit integer.
    EXPECT_EQ(plainSql.matches.at(QStringLiteral("twelve digits")), (std::vector<long long>{1}));
    // The blank NAME reads as Null, and Null never equals '', so this search finds nothing.
    EXPECT_TRUE(plainSql.matches.at(QStringLiteral("empty text")).empty());

    const Reading latinSql = throughSql(QStringLiteral("latin"));
    const Reading latinMap = throughMap(QStringLiteral("latin"));
    EXPECT_EQ(latinSql.rows, latinMap.rows);
    ASSERT_EQ(latinSql.rows.size(), 2u);
    // With the Latin-1 code page, each stored byte becomes one character, even though the bytes
    // would also be valid UTF-8.
    EXPECT_EQ(latinSql.rows[0][0], QVariant(QString::fromLatin1("\xc3\xa9t\xc3\xa9")));
    EXPECT_EQ(latinSql.rows[1][0], QVariant(kEte));
    EXPECT_EQ(latinSql.matches, latinMap.matches);
}

TEST(OneDbaseReader, AFractionInAWholeNumberFieldIsReadAsWritten)
{
    // A file that breaks its own header: 0-decimal fields holding fractions. Every reader gives
    // the value as written, as shapelib reads it, and a featureid with a fraction is no id.
    ScopedTestDir dir;
    const QString name = QStringLiteral("broken");
    const QByteArray base = QFile::encodeName(QDir::current().filePath(name));
    SHPHandle shp = SHPCreate(base.constData(), SHPT_POINT);
    ASSERT_NE(shp, nullptr);
    // Pairs of CODE and FEATUREID text. Fractions are stored in fields declared with 0 decimals,
    // and one value is negative.
    const char *stored[][2] = {{"1.5", "2.5"}, {"2.75", "7"}, {"-3", "8"}};
    for (std::size_t i = 0; i < std::size(stored); ++i) {
        double x = double(i), y = 0;
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    // The header is written with no rows; the values go in below as raw text so that shapelib does
    // not reformat them.
    writeDbf(QString::fromLocal8Bit(base) + QStringLiteral(".dbf"),
             {{"CODE", FTInteger, 10, 0}, {"FEATUREID", FTInteger, 10, 0}}, {});
    DBFHandle dbf = DBFOpen((base + ".dbf").constData(), "r+b");
    ASSERT_NE(dbf, nullptr);
    for (int r = 0; r < int(std::size(stored)); ++r) {
        for (int f = 0; f < 2; ++f) {
            // Right-justified to the field width of 10, as dBASE stores numbers, for example "
            // 2.75".
            QByteArray text = QByteArray(stored[r][f]).rightJustified(10);
            ASSERT_TRUE(DBFWriteAttributeDirectly(dbf, r, f, text.data()));
        }
    }
    std::vector<double> byShapelib;
    for (int r = 0; r < int(std::size(stored)); ++r)
        byShapelib.push_back(DBFReadDoubleAttribute(dbf, r, 0));
    DBFClose(dbf);
    // shapelib's own reading is the reference every other reader is checked against.
    ASSERT_EQ(byShapelib, (std::vector<double>{1.5, 2.75, -3}));

    SqliteTestDb db;
    db.must(korvis::engine::dbaseTableSql(name, QStringLiteral("."), name));
    const QueryResult all = db.must(QStringLiteral("SELECT CODE FROM broken ORDER BY rowid"));
    korvis::map::DataConnection connection;
    connection.setDatabase(QDir::currentPath());
    ASSERT_TRUE(connection.Connect());
    const auto data = connection.FindGeoDataset(name);
    ASSERT_TRUE(data) << connection.lastError().toStdString();
    const int code = data->fieldIndex(QStringLiteral("CODE"));
    ASSERT_EQ(all.rows.size(), byShapelib.size());
    for (int r = 0; r < int(byShapelib.size()); ++r) {
        // Exact double equality holds because 1.5, 2.75 and -3 are exactly representable.
        EXPECT_EQ(all.rows[std::size_t(r)][0].toDouble(), byShapelib[std::size_t(r)]) << "SQL, row " << r;
        EXPECT_EQ(data->value(r, code).toDouble(), byShapelib[std::size_t(r)]) << "map, row " << r;
        // The text form drops the padding added above and gives the digits as written, e.g. "2.75"
        // rather than 1.5 rounded.
        EXPECT_EQ(data->valueText(r, code), QString::fromLatin1(stored[r][0])) << "map text, row " << r;
    }
    EXPECT_EQ(data->value(2, code), QVariant(-3)) << "a whole value stays a whole number";
    // Record 0's FEATUREID is 2.5, not a whole number, so it yields id 0; record 1's '7' yields 7.
    EXPECT_EQ(data->featureId(0), 0) << "2.5 names no feature";
    EXPECT_EQ(data->featureId(1), 7);
    korvis::map::MapLayer layer;
    layer.setDataSet(data);
    // Only 1.5 lies strictly between 1 and 2: 2.75 is above and -3 below, so the count is 1.
    auto found = layer.SearchExpression(QStringLiteral("CODE > 1 AND CODE < 2"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Count(), 1);
}
