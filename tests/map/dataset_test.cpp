/*
 * Tests for finding and opening shapefile data sets through a DataConnection or DataSet::open:
 * typed attribute values, shapes and feature ids, errors that name the damaged or missing file,
 * index builds on a layer, and reading again or prefetching. Each test writes its files into a
 * fresh ScopedTestDir with the fixture writers, points a DataConnection at that folder with
 * setDatabase, calls Connect, and only then looks data sets up by name. Failures arrive in two
 * ways: a lookup returns null and fills lastError(), while DataSet::open throws a MapError whose
 * message names the file.
 */
#include "fixtures.h"

#include "platform/map/dataconnection.h"
#include "platform/map/layer.h"
#include "platform/map/maperror.h"
#include "tests/common/testdir.h"

#include <shapefil.h>

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvis::map;
using korvis::test::ScopedTestDir;

namespace {

// Turns the test folder's std::filesystem path into a QString so it can be passed to setDatabase
// and joined with file names.
QString here(const ScopedTestDir &dir)
{
    return QString::fromStdString(dir.path().string());
}

// Records a non-fatal failure carrying the connection's lastError when the lookup returns null,
// but still hands back the possibly null pointer, so callers guard it with ASSERT_TRUE before
// using it.
std::shared_ptr<DataSet> find(DataConnection &connection, const QString &name)
{
    auto data = connection.FindGeoDataset(name);
    EXPECT_TRUE(data) << name.toStdString() << ": " << connection.lastError().toStdString();
    return data;
}

} // namespace

TEST(DataConnection, ConnectNeedsAReadableFolderWithShapeData)
{
    ScopedTestDir dir;
    DataConnection connection;
    // A folder that does not exist: Connect fails, any lookup fails, and lastError says why.
    connection.setDatabase(here(dir) + QStringLiteral("/missing"));
    EXPECT_FALSE(connection.Connect());
    EXPECT_FALSE(connection.FindGeoDataset(QStringLiteral("parcels")));
    EXPECT_FALSE(connection.lastError().isEmpty());

    // A folder that exists but holds only a text file, with no shape data, still fails Connect.
    QDir(here(dir)).mkdir(QStringLiteral("empty"));
    QFile(here(dir) + QStringLiteral("/empty/readme.txt")).open(QIODevice::WriteOnly);
    connection.setDatabase(here(dir) + QStringLiteral("/empty"));
    EXPECT_FALSE(connection.Connect());

    test::writeStandardFixtures(here(dir));
    connection.setDatabase(here(dir));
    EXPECT_TRUE(connection.Connect());
    // A name with no files behind it is a failed lookup whose error names the data set asked for.
    EXPECT_FALSE(connection.FindGeoDataset(QStringLiteral("rivers")));
    EXPECT_TRUE(connection.lastError().contains(QLatin1String("rivers")));
    // An empty name, a name that steps out of the folder, and a wildcard are all refused.
    for (const char *bad : {"", "../parcels", "*"})
        EXPECT_FALSE(connection.FindGeoDataset(QString::fromLatin1(bad))) << bad;

    // Names match without regard to case; a second lookup returns the same loaded object.
    auto first = find(connection, QStringLiteral("PARCELS"));
    auto again = find(connection, QStringLiteral("parcels"));
    EXPECT_EQ(first.get(), again.get());
    // Name() is the lowercase name the fixtures wrote, not the uppercase spelling the first lookup
    // used.
    EXPECT_EQ(first->Name(), QStringLiteral("parcels"));
}

TEST(DataSet, ReadsTypedFieldsShapesAndIds)
{
    ScopedTestDir dir;
    test::writeStandardFixtures(here(dir));
    DataConnection connection;
    connection.setDatabase(here(dir));
    ASSERT_TRUE(connection.Connect());

    auto parcels = find(connection, QStringLiteral("parcels"));
    ASSERT_TRUE(parcels);
    EXPECT_EQ(parcels->shapeType(), ShapeTypePolygon);
    EXPECT_EQ(parcels->liveCount(), 5);
    ASSERT_EQ(parcels->fields().size(), 5);
    // The expected type of each parcels field, by position, in the fixture's column order.
    const int types[] = {FieldTypeText, FieldTypeLong, FieldTypeDouble, FieldTypeDate, FieldTypeBoolean};
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(parcels->fields()[f].type, types[f]) << f;

    // value() gives a QVariant of the field's own type: a QString, an int, a double, a QDate and a
    // bool for record 0.
    EXPECT_EQ(parcels->value(0, 0), QVariant(QStringLiteral("Alpha")));
    EXPECT_EQ(parcels->value(0, 1), QVariant(10));
    EXPECT_EQ(parcels->value(0, 2), QVariant(100.5));
    EXPECT_EQ(parcels->value(0, 3), QVariant(QDate(1990, 5, 1)));
    EXPECT_EQ(parcels->value(0, 4), QVariant(true));
    // valueText() gives display text: a double with only the decimals it needs, a date in ISO
    // form, a boolean as False.
    EXPECT_EQ(parcels->valueText(1, 2), QStringLiteral("200.25"));
    EXPECT_EQ(parcels->valueText(0, 3), QStringLiteral("1990-05-01"));
    EXPECT_EQ(parcels->valueText(1, 4), QStringLiteral("False"));
    EXPECT_FALSE(parcels->value(2, 2).isValid()) << "Null stays Null";
    EXPECT_EQ(parcels->valueText(2, 2), QString());
    // A double that is whole shows no decimal part.
    EXPECT_EQ(parcels->valueText(4, 2), QStringLiteral("-5"));

    // The polygon with a hole keeps both rings; its area subtracts the hole.
    const Shape delta = parcels->shape(3);
    ASSERT_TRUE(delta.asPolygon());
    EXPECT_EQ(delta.asPolygon()->Parts().size(), 2);
    EXPECT_DOUBLE_EQ(shapeArea(delta), 375);
    // The extent spans every parcel; indexOfFeatureId maps feature id 4 to row 3 and an id that no
    // feature has to -1.
    EXPECT_EQ(parcels->Extent(), Rectangle(0, 110, 110, 0));
    EXPECT_EQ(parcels->indexOfFeatureId(4), 3);
    EXPECT_EQ(parcels->indexOfFeatureId(6), -1);

    auto wells = find(connection, QStringLiteral("wells"));
    ASSERT_TRUE(wells);
    EXPECT_EQ(wells->shapeType(), ShapeTypePoint);
    EXPECT_EQ(wells->fields()[1].type, FieldTypeDouble) << "F fields are doubles";
    EXPECT_EQ(wells->value(0, 1), QVariant(12.5));
    ASSERT_TRUE(wells->shape(2).asPoint());
    EXPECT_EQ(*wells->shape(2).asPoint(), Point(47, 47));

    auto roads = find(connection, QStringLiteral("roads"));
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->shapeType(), ShapeTypeLine);
    // Road 2 is a line of two parts.
    EXPECT_EQ(roads->geometry(2).parts.size(), 2);
}

// A field declared without decimals may still hold a fraction or an exponent: the value is what
// the file holds, as shapelib reads it, not cut to its whole part.
TEST(DataSet, WholeNumberFieldShowsAFractionItHoldsAsWritten)
{
    ScopedTestDir dir;
    // Three wells with one numeric field of width 9 and no decimals, written first as whole
    // numbers so the raw text can be replaced below.
    test::writeFixture(here(dir), QStringLiteral("wells"), SHPT_POINT, {{QStringLiteral("DEPTH"), 'N', 9}},
                       {{{QPolygonF{{1, 1}}}, {42}}, {{QPolygonF{{2, 2}}}, {0}}, {{QPolygonF{{3, 3}}}, {0}}});
    // shapelib takes the base path without extension, encoded for the file system.
    const QByteArray base = QFile::encodeName(QDir(here(dir)).filePath(QStringLiteral("wells")));
    // Opened for update so that text can be put into the field exactly as given, bypassing the
    // fixture writer's formatting.
    DBFHandle dbf = DBFOpen(base.constData(), "r+b");
    ASSERT_TRUE(dbf);
    // Each string fills the field's nine characters, right-aligned as numbers are in a .dbf.
    char fraction[] = "   170.01";
    char exponent[] = "    -2e10";
    ASSERT_TRUE(DBFWriteAttributeDirectly(dbf, 1, 0, fraction));
    ASSERT_TRUE(DBFWriteAttributeDirectly(dbf, 2, 0, exponent));
    DBFClose(dbf);

    const auto wells = DataSet::open(QDir(here(dir)).filePath(QStringLiteral("wells.shp")));
    // The field's type comes from its header, so it stays Long though two of its values are not
    // whole numbers.
    ASSERT_EQ(wells->fields()[0].type, FieldTypeLong);
    dbf = DBFOpen(base.constData(), "rb");
    ASSERT_TRUE(dbf);
    // Each value must equal shapelib's own reading of the same bytes.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wells->value(i, 0).toDouble(), DBFReadDoubleAttribute(dbf, i, 0)) << i;
    DBFClose(dbf);
    EXPECT_EQ(wells->value(0, 0), QVariant(42)) << "a whole number stays a Long";
    EXPECT_EQ(wells->valueText(0, 0), QStringLiteral("42"));
    EXPECT_EQ(wells->valueText(1, 0), QStringLiteral("170.01"));
    // The exponent is written out in full, with no exponent notation.
    EXPECT_EQ(wells->valueText(2, 0), QStringLiteral("-20000000000"));
}

TEST(DataSet, DamagedFilesAreReportedByName)
{
    ScopedTestDir dir;
    test::writeStandardFixtures(here(dir));
    const QString base = here(dir) + QStringLiteral("/parcels");
    QByteArray shp, shx, dbf;
    // Keeps each file's original bytes in memory so that every damage below can be undone.
    for (auto [ext, bytes] : {std::pair{".shp", &shp}, {".shx", &shx}, {".dbf", &dbf}}) {
        QFile f(base + QLatin1String(ext));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        *bytes = f.readAll();
    }
    // Writes all three original files back; run after each file's truncations and after each
    // overwrite case.
    auto restore = [&] {
        for (auto [ext, bytes] : {std::pair{".shp", &shp}, {".shx", &shx}, {".dbf", &dbf}}) {
            QFile f(base + QLatin1String(ext));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(*bytes);
        }
    };
    // Replaces one file's whole content, leaving the other two as they are.
    auto damage = [&](const char *ext, const QByteArray &content) {
        QFile f(base + QLatin1String(ext));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    // Opening must throw a MapError whose message contains the expected file name; an opening that
    // succeeds is counted as a failure labelled with what.
    auto expectError = [&](const char *file, const std::string &what) {
        try {
            DataSet::open(base + QStringLiteral(".shp"));
            ADD_FAILURE() << what << ": opened without error";
        } catch (const MapError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(file))) << what << ": " << error.what();
        }
    };

    // Every truncation of each file, one file at a time: a clear error naming it, never a crash.
    for (auto [ext, bytes] : {std::pair{".shp", &shp}, {".shx", &shx}, {".dbf", &dbf}}) {
        // A copy of the original, taken before damage rewrites the file; lengths from 0 up to one
        // less than the full size give every strict prefix, including an empty file.
        const QByteArray full = *bytes;
        for (qsizetype length = 0; length < full.size(); ++length) {
            // A .dbf missing only its end-of-file mark is complete.
            if (QLatin1String(ext) == QLatin1String(".dbf") && length == full.size() - 1)
                continue;
            damage(ext, full.left(length));
            // The expected name is the cut file's own, for example parcels.shx when the .shx was
            // cut.
            expectError(QStringLiteral("parcels%1").arg(QLatin1String(ext)).toLatin1().constData(),
                        std::string(ext) + " cut to " + std::to_string(length));
        }
        restore();
    }

    // One overwrite: the bytes put at offset in the named file's original content, and a label for
    // the trace.
    struct Case
    {
        const char *file;
        qsizetype offset;
        QByteArray bytes;
        const char *what;
    };
    const QList<Case> cases{
        {".shp", 0, QByteArray("\x00\x00\x00\x01", 4), "bad file code"},
        {".shp", 32, QByteArray("\x63\x00\x00\x00", 4), "unknown shape type"},
        {".shx", 100, QByteArray("\x7f\xff\xff\xff", 4), "record offset past the end"},
        {".shp", 144, QByteArray("\xff\xff\xff\x7f", 4), "record with absurd part count"},
        {".dbf", 10, QByteArray("\x03\x00", 2), "record length that the fields do not make up"},
        {".dbf", 4, QByteArray("\xff\xff\x00\x00", 4), "record count past the end"},
    };
    for (const Case &c : cases) {
        QByteArray content = QLatin1String(c.file) == QLatin1String(".shp") ? shp
                             : QLatin1String(c.file) == QLatin1String(".shx") ? shx : dbf;
        // replace of an equal length keeps the file's size, so these faults are bad values rather
        // than truncations.
        content.replace(c.offset, c.bytes.size(), c.bytes);
        damage(c.file, content);
        expectError(QStringLiteral("parcels%1").arg(QLatin1String(c.file)).toLatin1().constData(), c.what);
        restore();
    }

    // A missing companion file is named too, and the connection reports rather than throws.
    QFile::remove(base + QStringLiteral(".dbf"));
    // No restore follows: the connection below sees the folder without the .dbf.
    expectError("parcels.dbf", "missing .dbf");
    DataConnection connection;
    connection.setDatabase(here(dir));
    ASSERT_TRUE(connection.Connect());
    EXPECT_FALSE(connection.FindGeoDataset(QStringLiteral("parcels")));
    EXPECT_TRUE(connection.lastError().contains(QLatin1String("parcels.dbf")));
}

TEST(DataSet, IndexBuildReportsFailure)
{
    ScopedTestDir dir;
    test::writeStandardFixtures(here(dir));
    DataConnection connection;
    connection.setDatabase(here(dir));
    ASSERT_TRUE(connection.Connect());

    MapLayer layer;
    // A layer that has no data set refuses to build an index.
    EXPECT_FALSE(layer.BuildIndex(false)) << "no data set";
    layer.setDataSet(find(connection, QStringLiteral("parcels")));
    // The build error is printed if the build fails.
    EXPECT_TRUE(layer.BuildIndex(false)) << layer.indexError().toStdString();

    // The files went away under the layer: the build fails, the searches still work from memory.
    QFile::remove(here(dir) + QStringLiteral("/parcels.shx"));
    EXPECT_FALSE(layer.BuildIndex(false));
    EXPECT_TRUE(layer.indexError().contains(QLatin1String("parcels.shx")));
    // A shape search still answers from the features held in memory, finding one.
    EXPECT_EQ(layer.SearchShape(Point(5, 5), 12, QString())->Count(), 1);
}

TEST(DataConnection, DataSetChangedOnDiskIsReadAgain)
{
    ScopedTestDir dir;
    test::writeStandardFixtures(here(dir));
    DataConnection connection;
    connection.setDatabase(here(dir));
    ASSERT_TRUE(connection.Connect());
    auto before = find(connection, QStringLiteral("wells"));
    ASSERT_EQ(before->liveCount(), 4);

    // The wells are rewritten with a single record and a different field; the same connection's
    // next lookup must see the new files, not the four records it found before.
    test::writeFixture(here(dir), QStringLiteral("wells"), SHPT_POINT, {{QStringLiteral("LABEL"), 'C', 10}},
                       {{{QPolygonF{QPointF(1, 1)}}, {QStringLiteral("only")}}});
    auto after = find(connection, QStringLiteral("wells"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->liveCount(), 1);
}

TEST(DataConnection, PrefetchedDataSetsAnswerAsLookupsDo)
{
    ScopedTestDir dir;
    test::writeStandardFixtures(here(dir));
    {
        // A data set whose .shp is no shape file at all.
        QFile::copy(here(dir) + QStringLiteral("/wells.shx"), here(dir) + QStringLiteral("/broken.shx"));
        QFile::copy(here(dir) + QStringLiteral("/wells.dbf"), here(dir) + QStringLiteral("/broken.dbf"));
        // A 300-byte .shp of text beside copies of the wells .shx and .dbf, so only the shape file
        // is wrong.
        QFile shp(here(dir) + QStringLiteral("/broken.shp"));
        ASSERT_TRUE(shp.open(QIODevice::WriteOnly));
        shp.write(QByteArray(300, 'x'));
    }
    // The names mix a plain lookup, another case, a broken set, a missing name and a step out of
    // the folder, so that every kind of answer is compared.
    const QStringList names{QStringLiteral("parcels"), QStringLiteral("WELLS"), QStringLiteral("roads"),
                            QStringLiteral("broken"),  QStringLiteral("rivers"), QStringLiteral("../parcels")};
    DataConnection plain, prefetched;
    for (DataConnection *connection : {&plain, &prefetched}) {
        connection->setDatabase(here(dir));
        ASSERT_TRUE(connection->Connect());
    }
    // The extra name is prefetched but never looked up afterwards.
    prefetched.prefetch(names + QStringList{QStringLiteral("never looked up")});
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto expected = plain.FindGeoDataset(name);
        const auto got = prefetched.FindGeoDataset(name);
        // Presence, error text and the missing flag must all match what the plain connection gives
        // for the same name.
        EXPECT_EQ(bool(got), bool(expected));
        EXPECT_EQ(prefetched.lastError(), plain.lastError());
        EXPECT_EQ(prefetched.lastFindWasMissing(), plain.lastFindWasMissing());
        if (got && expected) {
            EXPECT_EQ(got->liveCount(), expected->liveCount());
            EXPECT_EQ(got->Name(), expected->Name());
            // Taken once, then kept as any lookup's data set is.
            EXPECT_EQ(prefetched.FindGeoDataset(name).get(), got.get());
        }
    }

    // A data set rewritten after the prefetch began is the new one when looked up.
    DataConnection later;
    later.setDatabase(here(dir));
    ASSERT_TRUE(later.Connect());
    // The prefetch starts before the rewrite, yet the lookup must give the rewritten set of one
    // record.
    later.prefetch({QStringLiteral("wells")});
    test::writeFixture(here(dir), QStringLiteral("wells"), SHPT_POINT, {{QStringLiteral("LABEL"), 'C', 10}},
                       {{{QPolygonF{QPointF(1, 1)}}, {QStringLiteral("only")}}});
    auto wells = find(later, QStringLiteral("wells"));
    ASSERT_TRUE(wells);
    EXPECT_EQ(wells->liveCount(), 1);
}
