// Attached dBASE and text tables through table definitions, and a dBASE folder as a database.
#include "enginefixture.h"

#include <QDir>
#include <QFile>
#include <shapefil.h>

namespace korvis::engine::test {
namespace {

// Builds georef.dbf in the working folder with shapelib, with one record per pair in the given
// order. The fields are an integer unique, a 50-character link and a double AREA with 3 decimals.
// AREA is derived from the position, so the fourth record gets 10.5 * 4 = 42.0. A later call
// replaces the file, which is how a test makes a new record appear.
void writeGeoref(const QList<QPair<int, QString>> &records)
{
    DBFHandle dbf = DBFCreate("georef.dbf");
    ASSERT_NE(dbf, nullptr);
    // Field numbers 0, 1 and 2 follow the order of these calls, and the write calls below address
    // the fields by those numbers.
    DBFAddField(dbf, "unique", FTInteger, 10, 0);
    DBFAddField(dbf, "link", FTString, 50, 0);
    DBFAddField(dbf, "AREA", FTDouble, 16, 3);
    for (int i = 0; i < records.size(); ++i) {
        DBFWriteIntegerAttribute(dbf, i, 0, records[i].first);
        DBFWriteStringAttribute(dbf, i, 1, records[i].second.toUtf8().constData());
        DBFWriteDoubleAttribute(dbf, i, 2, 10.5 * (i + 1));
    }
    DBFClose(dbf);
}

// WriteOnly truncates, so the content replaces any earlier file. The QFile closes at the end of
// scope, so the bytes are written out before the caller attaches the file.
void writeText(const QString &name, const QByteArray &content)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Each test starts with the sample catalogue in the EngineTest database and a four-record
// georef.dbf beside it.
class AttachedTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        writeSampleCatalogue(*db);
        // The tests rely on unique 11 being "NORTH ARM_6" and on exactly two links ending in "_7";
        // A_17 ends in "17".
        writeGeoref({{10, "TARROW_7"}, {11, "NORTH ARM_6"}, {12, "B_7"}, {13, "A_17"}});
    }

    // Builds the definition first, then drops any definition already stored under the same name,
    // then appends. This lets a name be attached again with new settings.
    void attach(const QString &name, const QString &connect, const QString &source)
    {
        auto tableDef = db->CreateTableDef(name);
        tableDef->setConnect(connect);
        tableDef->setSourceTableName(source);
        for (const auto &existing : db->TableDefs().items()) {
            if (existing->Name() == name)
                db->TableDefs().Delete(name);
        }
        // Appending is the step that stores the link in the database. The refusal test checks that
        // no definition of that name is left afterwards.
        db->TableDefs().Append(tableDef);
    }
};

TEST_F(AttachedTest, TheShapeTableStaysAttachedAndReadsTheLiveFile)
{
    attach(QStringLiteral("shape"), QStringLiteral("dBASE IV;DATABASE=."), QStringLiteral("georef"));
    // The second call goes through the delete-then-append path of attach, so one definition
    // remains, not two.
    attach(QStringLiteral("shape"), QStringLiteral("dBASE IV;DATABASE=."), QStringLiteral("georef")); // remade at every start
    db->Close();
    // Reopening shows the link and its settings were stored in test.mdb, not only held in memory.
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));

    auto shape = db->TableDefs().Item(QStringLiteral("shape"));
    EXPECT_EQ(shape->Connect(), QStringLiteral("dBASE IV;DATABASE=."));
    EXPECT_EQ(shape->SourceTableName(), QStringLiteral("georef"));
    // Field types come from the dBASE file: the integer field reads as dbLong and the double field
    // as dbDouble.
    EXPECT_EQ(shape->Fields().Item(QStringLiteral("unique"))->Type(), dbLong);
    EXPECT_EQ(shape->Fields().Item(QStringLiteral("AREA"))->Type(), dbDouble);
    // The lowercase 'north arm_6' still finds "NORTH ARM_6", and [Unique] names the field stored
    // as unique, so names and linked text compare without case.
    EXPECT_EQ(rows(QStringLiteral("SELECT [Unique] FROM shape WHERE link = 'north arm_6'")), QStringList{"11"});

    auto lookup = db->OpenRecordset(QStringLiteral("SELECT * FROM shape WHERE link = 'B_7'"));
    // A query on the attached dBASE table gives a recordset that cannot be updated.
    EXPECT_FALSE(lookup->Updatable());

    // A record the map component adds is seen by the next query.
    writeGeoref({{10, "TARROW_7"}, {11, "NORTH ARM_6"}, {12, "B_7"}, {13, "A_17"}, {14, "NEW_7"}});
    // Nothing is attached again between the rewrite and this count, so the fifth record shows that
    // the file is read at query time.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM shape")), QStringList{"5"});

    // Compaction keeps the attachment; dropping removes it.
    db->Close();
    // The compacted copy must keep the definition with its Connect and still read the live file,
    // which is why the count stays 5.
    DBEngine::CompactDatabase(QStringLiteral("test.mdb"), QStringLiteral("test2.mdb"));
    db = DBEngine::OpenDatabase(QStringLiteral("test2.mdb"));
    EXPECT_EQ(db->TableDefs().Item(QStringLiteral("shape"))->Connect(), QStringLiteral("dBASE IV;DATABASE=."));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM shape")), QStringList{"5"});
    db->TableDefs().Delete(QStringLiteral("shape"));
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("shape")));
}

// Mirrors a search by place. qry1 picks the citation ids whose reference uniques appear in the
// text table tempshape, qry2 brings the matching master rows, and catseltable is refilled from
// qry2.
TEST_F(AttachedTest, ACatalogueSearchJoinsTheSavedQueriesThroughTempshape)
{
    db->CreateQueryDef(QStringLiteral("qry1"), QStringLiteral("SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = tempshape.[unique];"));
    db->CreateQueryDef(QStringLiteral("qry2"),
                       QStringLiteral("SELECT [Auth], [AuRo], [Affl], [Titl], [CiId], [MdDt], [Cons], [Titlj], [Edition],[PlPu], [Publ], "
                                      "[Date], [Copy], [VoID], [IsID], [Loc], [Size], [Scal], [SrTi], [DcTy], [CoPh], [Aval], [AdWk], "
                                      "[Note], [Abst], [Desc] FROM master INNER JOIN qry1 ON qry1.[citid] = master.[ciid];"));
    // Gives catseltable master's columns. The DELETE below empties it before it is filled, so
    // whatever this copies does not matter.
    db->Execute(QStringLiteral("SELECT * INTO catseltable FROM master WHERE [ciid] = '0'"));
    // The first line is the header naming the column unique, and the rows list uniques 10 and 12,
    // each line ended by CRLF.
    writeText(QStringLiteral("tempshape.txt"), "unique\r\n10\r\n12\r\n");
    attach(QStringLiteral("tempshape"), QStringLiteral("Text;DATABASE=."), QStringLiteral("tempshape.txt"));

    auto selection = db->OpenRecordset(QStringLiteral("qry2"));
    // RecordCount is read after MoveLast so that every row of the selection has been visited.
    selection->MoveLast();
    EXPECT_EQ(selection->RecordCount(), 3);
    db->Execute(QStringLiteral("DELETE * FROM catseltable"));
    db->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM qry2"));
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM catseltable ORDER BY CiId")), (QStringList{"B00001", "G00001", "S00003"}));

    // The next search rewrites the file and attaches it afresh.
    writeText(QStringLiteral("tempshape.txt"), "unique\r\n11\r\n");
    // qry1 and qry2 are not saved again. Attaching the rewritten file under the same name is
    // enough for the saved queries to follow it.
    attach(QStringLiteral("tempshape"), QStringLiteral("Text;DATABASE=."), QStringLiteral("tempshape.txt"));
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM qry2")), QStringList{"b00002"});
}

// A folder's name reaches the text table whole whatever it holds, once it is quoted: a list
// planted where a cut name would lead is never read; the stored Connect reads back the same.
TEST_F(AttachedTest, AQuotedFolderOfAnyNameReachesTheTextTableWhole)
{
    // Each case's folder gets the list 10, 12, while cutAt, when set, gets the list 11. A name cut
    // short at its first ";" would therefore show up as "11" instead of "10", "12".
    const QString base = QDir::currentPath();
    struct Case
    {
        const char *folder;
        const char *cutAt; // where reading the unquoted name up to its first ";" would lead
    };
    // Covers a semicolon, double quotes, blanks at both ends, and a second "DATABASE=" inside the
    // name. The blanks case has no ";", so it has no cut folder.
    const Case cases[] = {
        {"lists;b", "lists"},
        {"it's \"quoted\";x", "it's \"quoted\""},
        {" blanks around ", nullptr},
        {"a=b;DATABASE=c", "a=b"},
    };
    // Numbering gives each case its own table, list1 to list4, so every link survives for the
    // checks after the reopen.
    int table = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = base + QLatin1Char('/') + QString::fromUtf8(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        writeText(folder + QStringLiteral("/tempshape.txt"), "unique\r\n10\r\n12\r\n");
        if (c.cutAt) {
            ASSERT_TRUE(QDir().mkpath(base + QLatin1Char('/') + QString::fromUtf8(c.cutAt)));
            writeText(base + QLatin1Char('/') + QString::fromUtf8(c.cutAt) + QStringLiteral("/tempshape.txt"), "unique\r\n11\r\n");
        }
        const QString name = QStringLiteral("list%1").arg(++table);
        const QString connect = QStringLiteral("Text;DATABASE=") + quoteConnectValue(folder);
        attach(name, connect, QStringLiteral("tempshape.txt"));
        EXPECT_EQ(rows(QStringLiteral("SELECT [unique] FROM %1").arg(name)), (QStringList{"10", "12"}));
        // Parsing the quoted string must give back the exact folder, so quoting and reading are
        // inverse for each of these names.
        EXPECT_EQ(parseConnect(connect).folder, folder);
    }
    db->Close();
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    // list1's Connect reads back exactly as quoted after the reopen. list4, the "a=b;DATABASE=c"
    // folder, still reads its two rows.
    EXPECT_EQ(db->TableDefs().Item(QStringLiteral("list1"))->Connect(),
              QStringLiteral("Text;DATABASE=") + quoteConnectValue(base + QStringLiteral("/lists;b")));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM list4")), QStringList{"2"});
}

// What the Connect strings of stored catalogues hold still reads as before; a string that cannot be
// read whole is refused, naming it, and nothing is attached.
TEST_F(AttachedTest, ConnectStringsAreReadWholeOrRefused)
{
    struct Read
    {
        const char *connect;
        const char *driver;
        const char *folder;
    };
    // A missing DATABASE gives ".", and other keys such as HDR or FMT are passed over. Blanks
    // around an unquoted key and value are dropped. A quoted value keeps its blanks and turns
    // doubled quotes into one, so "/a ""b"" " reads as /a "b" with a trailing blank. An empty
    // quoted value also gives ".".
    const Read read[] = {
        {"dBASE IV;DATABASE=.", "dBASE IV", "."},
        {"dBASE IV;", "dBASE IV", "."},
        {"Text;HDR=NO; DATABASE = /data/lists ;", "Text", "/data/lists"},
        {"Text;DATABASE=\"/a \"\"b\"\" \" ;FMT=Delimited", "Text", "/a \"b\" "},
        {"Text;DATABASE=\"\"", "Text", "."},
    };
    for (const Read &r : read) {
        SCOPED_TRACE(r.connect);
        const ConnectString parsed = parseConnect(QString::fromUtf8(r.connect));
        EXPECT_EQ(parsed.driver, QString::fromUtf8(r.driver));
        EXPECT_EQ(parsed.folder, QString::fromUtf8(r.folder));
    }

    // The list exists, so a refusal below can only come from reading the connect string, not from
    // a missing file.
    writeText(QStringLiteral("tempshape.txt"), "unique\r\n10\r\n");
    // These are refused: a leftover "b" after an unquoted ";", an unclosed quote, text after the
    // closing quote, DATABASE given twice, and a key holding a blank and "!".
    const char *refused[] = {
        "Text;DATABASE=/tmp/a;b",
        "Text;DATABASE=\"/tmp/a",
        "Text;DATABASE=\"/tmp/a\"b",
        "Text;DATABASE=.;DATABASE=/tmp",
        "Text;DATA BASE!=.",
    };
    for (const char *connect : refused) {
        SCOPED_TRACE(connect);
        try {
            // Whichever step of attach throws, the message must begin with the whole connect
            // string, and no tempshape definition may remain.
            attach(QStringLiteral("tempshape"), QString::fromUtf8(connect), QStringLiteral("tempshape.txt"));
            ADD_FAILURE() << "attached";
        } catch (const EngineError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("The connect string '%1' cannot be read: ").arg(QString::fromUtf8(connect))))
                << error.message().toStdString();
        }
        EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("tempshape")));
    }
}

TEST_F(AttachedTest, ADbaseFolderOpensAsADatabase)
{
    // The "dBASE IV;" connect string opens the folder "." itself as a database whose tables are
    // its .dbf files; the folder database cannot be updated.
    auto folder = DBEngine::OpenDatabase(QStringLiteral("."), false, false, QStringLiteral("dBASE IV;"));
    EXPECT_TRUE(folder->TableDefs().contains(QStringLiteral("georef")));
    EXPECT_FALSE(folder->Updatable());
    // In this Like, "*" is the wildcard and "_" matches itself. A_17 is therefore left out, and
    // only B_7 and TARROW_7 match.
    EXPECT_EQ(rowsOf(folder->OpenRecordset(QStringLiteral("SELECT link FROM georef WHERE link like '*_7' ORDER BY link"))),
              (QStringList{"B_7", "TARROW_7"}));
    // A Paradox connect string makes attach throw EngineError.
    EXPECT_THROW(attach(QStringLiteral("x"), QStringLiteral("Paradox 5.x;DATABASE=."), QStringLiteral("x")), EngineError);
}

} // namespace
} // namespace korvis::engine::test
