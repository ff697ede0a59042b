// Attached tables as the programs reach them: through table definitions with a connect string and
// a source table, saved queries that join through them, and a folder opened as a dBASE database.

#include "platform/engine/engine.h"
#include "tests/attached/dbffixture.h"
#include "tests/common/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace korvis::engine;
using namespace korvis::test;

namespace {

QString here(const char *name)
{
    // Builds an absolute path in the process's current directory, the same folder that the connect
    // strings' DATABASE=. and the dBASE folder database point at.
    return QDir::current().absoluteFilePath(QString::fromUtf8(name));
}

void writeGeoref()
{
    // The unique values 1 to 4 are the keys that reference rows point at. The link suffixes _7, _1
    // and _17 let the category searches tell a suffix apart from a longer one.
    writeDbf(here("georef.dbf"),
             {{"unique", FTInteger, 10}, {"link", FTString, 40}, {"AREA", FTDouble, 19, 3},
              {"PERIMETER", FTDouble, 19, 3}},
             {
                 {1, u"NORTH ARM_7"_qs, 1250.5, 140.25},
                 {2, u"LAKE_2_1"_qs, 88.0, 40.0},
                 {3, u"SOUTH BAY_17"_qs, 10.0, 12.5},
                 {4, u"WEST ARM_7"_qs, 20.0, 18.0},
             });
}

QStringList column(const std::shared_ptr<Recordset> &rs, const QString &name)
{
    QStringList values;
    // An empty recordset returns an empty list without moving. Otherwise the walk starts at the
    // first record and leaves the cursor at EOF.
    if (rs->RecordCount() == 0)
        return values;
    rs->MoveFirst();
    while (!rs->EOF_()) {
        values << rs->Fields(name).Value().toString();
        rs->MoveNext();
    }
    return values;
}

// For a tempshape holding 1 and 3, the reference rows give b001 and G002 for 1, and G002 and S003
// for 3. DISTINCT leaves b001, G002 and S003.
const QString kQry1 = QStringLiteral(
    "SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = tempshape.[unique];");
// The three ids from qry1 join master on the citation id. The lower-case 'b001' still has to meet
// master's 'B001' for the expected three records, so this join must ignore case.
const QString kQry2 = QStringLiteral(
    "SELECT [Auth], [AuRo], [Affl], [Titl], [CiId], [MdDt], [Cons], [Titlj], [Edition],[PlPu], [Publ], [Date], "
    "[Copy], [VoID], [IsID], [Loc], [Size], [Scal], [SrTi], [DcTy], [CoPh], [Aval], [AdWk], [Note], [Abst], [Desc] "
    "FROM master INNER JOIN qry1 ON qry1.[citid] = master.[ciid];");

/// A catalogue with the tables the joins read: four master records and their references.
std::shared_ptr<Database> makeCatalogue()
{
    auto db = DBEngine::CreateDatabase(here("catalogue.mdb"));
    db->Execute("CREATE TABLE master (Auth TEXT(50), AuRo TEXT(50), Affl TEXT(50), Titl MEMO, CiId TEXT(20), "
                "MdDt TEXT(20), Cons TEXT(50), Titlj MEMO, Edition TEXT(20), PlPu TEXT(50), Publ TEXT(50), "
                "[Date] TEXT(20), Copy TEXT(20), VoID TEXT(20), IsID TEXT(20), Loc TEXT(50), [Size] TEXT(20), "
                "Scal TEXT(20), SrTi TEXT(50), DcTy LONG, CoPh TEXT(20), Aval TEXT(50), AdWk TEXT(20), Note MEMO, "
                "Abst MEMO, [Desc] MEMO)");
    db->Execute("CREATE TABLE reference (citid TEXT(20), [unique] LONG, PlaceTypeCode TEXT(10))");
    // The master ids are upper case, while one reference row below uses 'b001' to exercise
    // case-insensitive matching in the joins.
    for (const char *id : {"B001", "G002", "S003", "T004"})
        db->Execute(QStringLiteral("INSERT INTO master (CiId, Titl) VALUES ('%1', 'Title of %1')").arg(QLatin1String(id)));
    db->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('b001', 1, 'P')");
    db->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('G002', 1, 'P')");
    db->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('G002', 3, 'P')");
    db->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('S003', 3, 'P')");
    db->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('T004', 4, 'P')");
    return db;
}

void attach(Database &db, const QString &name, const QString &connect, const QString &source)
{
    // The connect string and source are set before Append, and Append is where a missing source
    // file is refused, as the missing-file test expects.
    auto tableDef = db.CreateTableDef(name);
    tableDef->setConnect(connect);
    tableDef->setSourceTableName(source);
    db.TableDefs().Append(tableDef);
}

TEST(EngineAttached, ShapeReadsTheLiveLayerTableWithTypedFields)
{
    ScopedTestDir dir;
    writeGeoref();
    auto db = makeCatalogue();
    attach(*db, "shape", "dBASE IV;DATABASE=.", "georef");

    // The lower-case literal must find 'NORTH ARM_7', and field names are looked up below in
    // several cases, so both comparisons on the attached table ignore case.
    auto rs = db->OpenRecordset("SELECT * FROM shape WHERE link = 'north arm_7'");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields("UNIQUE").Value(), QVariant(1));
    EXPECT_EQ(rs->Fields("Link").Value().toString(), u"NORTH ARM_7"_qs);
    EXPECT_EQ(rs->Fields("unique").Type(), dbLong);
    EXPECT_EQ(rs->Fields("AREA").Type(), dbDouble);
    EXPECT_EQ(rs->Fields("link").Type(), dbText);
    EXPECT_DOUBLE_EQ(rs->Fields("AREA").Value().toDouble(), 1250.5);

    // A reference stored by the map component is found by the next query, as the entry form
    // looks it up.
    appendDbfRecord(here("georef.dbf"), {5, u"DELTA_3"_qs, 5.0, 9.0});
    // The record was added by shapelib after the earlier recordset was opened. This passes only if
    // the attached file is read again when the query runs.
    rs = db->OpenRecordset("SELECT * FROM shape WHERE link = 'DELTA_3'");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields("unique").Value().toInt(), 5);

    // The definition is stored: it lists with its connect string and survives a reopening.
    db->Close();
    // Reopening from disk shows the definition was saved in catalogue.mdb, not just held in the
    // open Database.
    db = DBEngine::OpenDatabase(here("catalogue.mdb"));
    auto shape = db->TableDefs().find("shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Connect(), u"dBASE IV;DATABASE=."_qs);
    EXPECT_EQ(shape->SourceTableName(), u"georef"_qs);
    // Five records: the four from writeGeoref plus the appended DELTA_3.
    EXPECT_EQ(db->OpenRecordset("SELECT count(*) AS n FROM shape")->Fields("n").Value().toInt(), 5);
}

TEST(EngineAttached, CatalogueSearchJoinsThroughTheTextTable)
{
    ScopedTestDir dir;
    writeGeoref();
    auto db = makeCatalogue();
    db->CreateQueryDef("qry1", kQry1);
    db->CreateQueryDef("qry2", kQry2);
    // A condition matching no CiId creates catseltable with master's columns and no rows, ready
    // for the INSERT below.
    db->Execute("SELECT * INTO catseltable FROM master WHERE [ciid] = '0'");

    // A header line, then one value per line with CRLF endings; 1 and 3 select B001, G002 and S003
    // through reference.
    writeFile(here("tempshape.txt"), "unique\r\n1\r\n3\r\n");
    attach(*db, "tempshape", "Text;DATABASE=.", "tempshape.txt");

    auto selection = db->OpenRecordset("qry2");
    // MoveLast comes first so the count is checked after the whole set has been visited.
    selection->MoveLast();
    EXPECT_EQ(selection->RecordCount(), 3);
    QStringList ids = column(selection, "CiId");
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"B001", "G002", "S003"}));

    db->Execute("DELETE * FROM catseltable");
    db->Execute("INSERT INTO catseltable SELECT * FROM qry2");
    // LIKE uses '*' as the wildcard and ignores case here: 'b*' and 's*' pick B001 and S003 out of
    // the three copied rows.
    db->Execute("SELECT *  INTO temptable FROM catseltable WHERE CiId LIKE 'b*' OR CiId LIKE 's*'");
    ids = column(db->OpenRecordset("SELECT * FROM temptable"), "CiId");
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"B001", "S003"}));

    // The next search removes the definition, rewrites the file and attaches it again.
    db->TableDefs().Delete("tempshape");
    // Only 4 remains, whose single reference is T004. This also needs the shorter file to fully
    // replace the old content.
    writeFile(here("tempshape.txt"), "unique\r\n4\r\n");
    attach(*db, "tempshape", "Text;DATABASE=.", "tempshape.txt");
    EXPECT_EQ(column(db->OpenRecordset("qry2"), "CiId"), (QStringList{"T004"}));
}

TEST(EngineAttached, MissingSourceFileRefusesTheAppendNamingTheFile)
{
    ScopedTestDir dir;
    auto db = makeCatalogue();
    // Each case pairs a connect string and source with the file name the error must contain. The
    // dBASE source is given without extension and must be reported as georef.dbf.
    for (const auto &[connect, source, file] :
         {std::tuple{"dBASE IV;DATABASE=.", "georef", "georef.dbf"},
          std::tuple{"Text;DATABASE=.", "tempshape.txt", "tempshape.txt"}}) {
        try {
            attach(*db, "missing", connect, source);
            // Reached only if Append did not throw.
            ADD_FAILURE() << "appending over a missing file succeeded";
        } catch (const EngineError &error) {
            EXPECT_TRUE(error.message().contains(here(file))) << error.what();
        }
        // After a refused append the name must not be listed, so a failed attach leaves TableDefs
        // unchanged.
        EXPECT_FALSE(db->TableDefs().contains("missing"));
    }
}

TEST(EngineAttached, DataControlListsACategoryFromTheDbaseFolder)
{
    ScopedTestDir dir;
    writeGeoref();
    // Opens the current folder itself as a dBASE IV database, so each .dbf in it is a table under
    // its base name, with no table definition.
    auto folder = DBEngine::OpenDatabase(".", false, false, "dBASE IV;");
    const auto links = [&](int category) {
        // Here '*' is the wildcard and '_' stands for itself. So '*_7' matches links ending in _7
        // but not SOUTH BAY_17, and category 2 finds nothing because LAKE_2_1 ends in _1.
        return column(folder->OpenRecordset(
                          QStringLiteral("SELECT * FROM georef WHERE link like '*_%1' ORDER BY link").arg(category)),
                      "LINK");
    };
    EXPECT_EQ(links(7), (QStringList{"NORTH ARM_7", "WEST ARM_7"}));
    EXPECT_EQ(links(17), (QStringList{"SOUTH BAY_17"}));
    EXPECT_EQ(links(1), (QStringList{"LAKE_2_1"}));
    EXPECT_EQ(links(2), QStringList());

    appendDbfRecord(here("georef.dbf"), {5, u"EAST ARM_7"_qs, 5.0, 9.0});
    // Record 0 is NORTH ARM_7. After it is deleted and EAST ARM_7 is appended, the list shows that
    // deleted records are skipped and the new one sorts first.
    deleteDbfRecord(here("georef.dbf"), 0);
    EXPECT_EQ(links(7), (QStringList{"EAST ARM_7", "WEST ARM_7"}));
}

} // namespace
