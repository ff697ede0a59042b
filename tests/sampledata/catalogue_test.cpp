// The databases as the engine opens them with the programs' account: tables and columns in
// order, the catalogue's themes and references, contacts, study details and diagram citations.

#include "basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/recordset.h"
#include "platform/engine/workspace.h"
#include "platform/map/dataconnection.h"
#include "sampledata/basin.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace korvis;
using korvis::test::sampleBasinFolder;

namespace {

// File name of the catalogue inside the sample folder; it contains spaces, which the shell test
// quotes.
const QString kCatalogue = QStringLiteral("zoa-kel database - secure.mdb");

// The engine, workspace and catalogue are opened once for the whole suite and shared by its tests,
// and the rows helpers read through them.
class SampleCatalogue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sEngine = new engine::DBEngine;
        // The system database path is set before CreateWorkspace, which is given the programs'
        // account name and password.
        sEngine->setSystemDB(sampleBasinFolder() + QStringLiteral("/zoa-wkg.mdw"));
        sWorkspace = sEngine->CreateWorkspace(QStringLiteral("new"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel"));
        sCatalogue = sWorkspace->OpenDatabase(sampleBasinFolder() + QLatin1Char('/') + kCatalogue);
    }
    static void TearDownTestSuite()
    {
        // Releases the database, then the workspace, then the engine: the reverse of the order
        // they were made in.
        sCatalogue.reset();
        sWorkspace.reset();
        delete sEngine;
    }

    /// All rows of a statement, each as a map of lower-case column name to value.
    static std::vector<std::map<QString, QVariant>> rows(engine::Database &db, const QString &sql)
    {
        // Opens a snapshot and copies every row until EOF_. Names are lowercased as keys, so tests
        // look columns up in lower case whatever case the table uses, and at() on a column the
        // statement did not return throws. The tests read a Null value as an invalid QVariant.
        std::vector<std::map<QString, QVariant>> out;
        auto rs = db.OpenRecordset(sql, engine::dbOpenSnapshot);
        const QStringList names = rs->fieldNames();
        while (!rs->EOF_()) {
            std::map<QString, QVariant> row;
            for (const QString &n : names)
                row[n.toLower()] = rs->value(n);
            out.push_back(std::move(row));
            rs->MoveNext();
        }
        return out;
    }
    // Runs the statement against the shared catalogue.
    static std::vector<std::map<QString, QVariant>> rows(const QString &sql) { return rows(*sCatalogue, sql); }

    static engine::DBEngine *sEngine;
    static std::shared_ptr<engine::Workspace> sWorkspace;
    static std::shared_ptr<engine::Database> sCatalogue;
};

engine::DBEngine *SampleCatalogue::sEngine = nullptr;
std::shared_ptr<engine::Workspace> SampleCatalogue::sWorkspace;
std::shared_ptr<engine::Database> SampleCatalogue::sCatalogue;

TEST_F(SampleCatalogue, TablesAndColumnsAreThoseTheProgramsUse)
{
    const QStringList masterColumns = {"Auth", "AuRo", "Affl", "Titl", "CiId", "MdDt", "Cons", "Titlj", "Edition",
                                       "PlPu", "Publ", "Date", "Copy", "VoID", "IsID", "Loc", "Size", "Scal", "SrTi",
                                       "DcTy", "CoPh", "Aval", "AdWk", "Note", "Abst", "Desc"};
    // QStringList equality also checks order, so the master columns must come in exactly this
    // order.
    EXPECT_EQ(sCatalogue->OpenRecordset(QStringLiteral("master"), engine::dbOpenSnapshot)->fieldNames(), masterColumns);
    for (const char *table : {"reference", "addsort", "Entity type Lookup Tables", "StudyDetail", "keywords"})
        EXPECT_TRUE(sCatalogue->TableDefs().contains(QString::fromLatin1(table))) << table;
    // The document types exist only under the old table name.
    EXPECT_FALSE(sCatalogue->TableDefs().contains(QStringLiteral("DocumentTypeTable")));
    EXPECT_EQ(sCatalogue->OpenRecordset(QStringLiteral("addsort"), engine::dbOpenSnapshot)->fieldNames().first(), QStringLiteral("con_id"));

    // The update database: the five tables with the catalogue's columns, empty.
    auto update = sWorkspace->OpenDatabase(sampleBasinFolder() + QStringLiteral("/update.mdb"));
    // Each of the update database's five tables must be empty and have as many columns as the
    // catalogue's table of the same name. documenttypetable is compared with the catalogue's
    // Entity type Lookup Tables.
    for (const char *table : {"master", "reference", "addsort", "documenttypetable", "keywords"}) {
        auto rs = update->OpenRecordset(QString::fromLatin1(table), engine::dbOpenSnapshot);
        EXPECT_EQ(rs->RecordCount(), 0) << table;
        EXPECT_EQ(rs->fieldNames().size(), sCatalogue->OpenRecordset(QString::fromLatin1(table) == QStringLiteral("documenttypetable")
                                                                          ? QStringLiteral("Entity type Lookup Tables")
                                                                          : QString::fromLatin1(table),
                                                                      engine::dbOpenSnapshot)->fieldNames().size()) << table;
    }
    // Text compares without regard to case: a catalogue id in small letters finds its record.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM master WHERE ciid = 'b00001'")).size(), 1u);
}

TEST_F(SampleCatalogue, EveryRecordBelongsToAThemeFoundAndNotFoundByPlace)
{
    // forScale(0) gives the expected number of records for each of the five themes.
    const sampledata::ThemeCounts counts = sampledata::ThemeCounts::forScale(0);
    const auto referenced = rows(QStringLiteral("SELECT DISTINCT citid FROM reference"));
    QSet<QString> withReference;
    for (const auto &r : referenced)
        withReference.insert(r.at(QStringLiteral("citid")).toString().toUpper());
    int total = 0;
    for (int t = 0; t < 5; ++t) {
        const QChar letter = QChar(sampledata::ThemeCounts::letters[t]).toLower();
        // The theme letter is lowercased in the pattern and still matches, because text compares
        // without regard to case; * is the wildcard.
        const auto records = rows(QStringLiteral("SELECT ciid FROM master WHERE ciid like '%1*'").arg(letter));
        EXPECT_EQ(int(records.size()), counts.counts[t]) << letter.toLatin1();
        int found = 0;
        for (const auto &r : records)
            found += withReference.contains(r.at(QStringLiteral("ciid")).toString().toUpper()) ? 1 : 0;
        // Within every theme, some records have references and some do not.
        EXPECT_GT(found, 0);
        EXPECT_LT(found, int(records.size()));
        total += int(records.size());
    }
    // The five themes together must account for every master record.
    EXPECT_EQ(int(rows(QStringLiteral("SELECT ciid FROM master")).size()), total);
    // The highest traditional-knowledge id is stored with a small letter.
    EXPECT_EQ(rows(QStringLiteral("SELECT ciid FROM master WHERE ciid = 't%1'").arg(counts.counts[4], 5, 10, QLatin1Char('0')))
                  .front().at(QStringLiteral("ciid")).toString().at(0), QLatin1Char('t'));
    // More than 16 records for one author.
    EXPECT_GT(rows(QStringLiteral("SELECT ciid FROM master WHERE Auth Like 'Hallowell, J.R.*'")).size(), 16u);
}

TEST_F(SampleCatalogue, ReferencesPointAtPlacesAndSomeAtNothing)
{
    map::DataConnection connection;
    connection.setDatabase(sampleBasinFolder());
    ASSERT_TRUE(connection.Connect());
    auto georef = connection.FindGeoDataset(QStringLiteral("georef"));
    ASSERT_TRUE(georef);
    QSet<qint64> uniques;
    const int u = georef->fieldIndex(QStringLiteral("unique"));
    for (int i = 0; i < georef->featureCount(); ++i)
        uniques.insert(qint64(georef->number(i, u)));

    QSet<QString> masterIds;
    for (const auto &r : rows(QStringLiteral("SELECT ciid FROM master")))
        masterIds.insert(r.at(QStringLiteral("ciid")).toString().toUpper());
    int orphans = 0, missingPlaces = 0, nullUniques = 0;
    std::map<std::pair<QString, qint64>, int> perRecordPlace;
    const QStringList &categories = sampledata::referenceCategories();
    for (const auto &r : rows(QStringLiteral("SELECT * FROM reference"))) {
        const QString citid = r.at(QStringLiteral("citid")).toString();
        // A reference whose citid matches no master id, ignoring case, counts as an orphan.
        orphans += masterIds.contains(citid.toUpper()) ? 0 : 1;
        // A Null unique is counted and skipped, so it is never converted to 0 and looked up as a
        // place.
        if (!r.at(QStringLiteral("unique")).isValid()) {
            ++nullUniques;
            continue;
        }
        const qint64 unique = r.at(QStringLiteral("unique")).toLongLong();
        missingPlaces += uniques.contains(unique) ? 0 : 1;
        // Counts references per pair of record and place, using the citid as stored.
        ++perRecordPlace[{citid, unique}];
        const QString code = r.at(QStringLiteral("placetypecode")).toString();
        // The part of placetypecode before the first ": " must be one of the reference category
        // names.
        EXPECT_TRUE(categories.contains(code.section(QStringLiteral(": "), 0, 0))) << qPrintable(code);
    }
    EXPECT_GT(orphans, 0);
    // Exactly one reference names a place that georef lacks, and exactly one has a Null unique.
    EXPECT_EQ(missingPlaces, 1);
    EXPECT_EQ(nullUniques, 1);
    int repeated = 0;
    for (const auto &[key, n] : perRecordPlace)
        repeated = std::max(repeated, n);
    EXPECT_GE(repeated, 3) << "a record with three references to one place";
}

TEST_F(SampleCatalogue, ContactsCoverPresentMissingAndDuplicatedIds)
{
    const auto contacts = rows(QStringLiteral("SELECT * FROM addsort"));
    EXPECT_GE(contacts.size(), 10u);
    std::map<QString, int> perId;
    for (const auto &c : contacts)
        ++perId[c.at(QStringLiteral("con_id")).toString()];
    // Contact 7 is stored twice, and 999 not at all, though one master record names it.
    EXPECT_EQ(perId[QStringLiteral("7")], 2);
    EXPECT_EQ(perId.count(QStringLiteral("999")), 0u);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM master WHERE AdWk = '999'")).size(), 1u);
    EXPECT_FALSE(rows(QStringLiteral("SELECT * FROM master WHERE AdWk Is Null")).empty());
    EXPECT_FALSE(rows(QStringLiteral("SELECT * FROM master WHERE AdWk = '7'")).empty());
    // A contact whose shown columns are all Null, and one with an empty city.
    const auto empty = rows(QStringLiteral("SELECT * FROM addsort WHERE con_id = '3'"));
    ASSERT_EQ(empty.size(), 1u);
    // An invalid cont_pe is how the Null shown columns of contact 3 are detected.
    EXPECT_FALSE(empty.front().at(QStringLiteral("cont_pe")).isValid());
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM addsort WHERE city = ''")).size(), 1u);
}

TEST_F(SampleCatalogue, MemosHoldEveryKindOfLineAndLetter)
{
    bool crlf = false, loneLf = false, nonAscii = false, apostrophe = false, longRun = false, slashes = false;
    for (const auto &r : rows(QStringLiteral("SELECT Abst, Note FROM master"))) {
        for (const char *column : {"abst", "note"}) {
            const QString text = r.at(QString::fromLatin1(column)).toString();
            crlf = crlf || text.contains(QStringLiteral("\r\n"));
            // Matches a newline not preceded by a carriage return; a newline as the very first
            // character would not match.
            loneLf = loneLf || text.contains(QRegularExpression(QStringLiteral("[^\\r]\\n")));
            nonAscii = nonAscii || std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 127; });
            apostrophe = apostrophe || text.contains(QLatin1Char('\''));
            // Splitting on either character leaves an empty piece inside each CRLF, which neither
            // check counts.
            for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]")))) {
                const QString head = line.left(81);
                // longRun is a line over 80 characters whose first 81 hold no space and no slash;
                // slashes needs the same length, more than three slashes and no space.
                longRun = longRun || (line.size() > 80 && !head.contains(QLatin1Char(' ')) && !head.contains(QLatin1Char('/')));
                slashes = slashes || (line.size() > 80 && head.count(QLatin1Char('/')) > 3 && !head.contains(QLatin1Char(' ')));
            }
        }
    }
    EXPECT_TRUE(crlf && loneLf && nonAscii && apostrophe && longRun && slashes)
        << crlf << loneLf << nonAscii << apostrophe << longRun << slashes;
    // Document types: the old table name, codes 1 to 12, one with a Null description; one record
    // names a code that the table does not hold.
    const auto types = rows(QStringLiteral("SELECT * FROM [Entity type Lookup Tables]"));
    EXPECT_EQ(types.size(), 12u);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM [Entity type Lookup Tables] WHERE Description Is Null")).size(), 1u);
    // DcTy 99 is the code the table does not hold.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM master WHERE DcTy = 99")).size(), 1u);
}

TEST_F(SampleCatalogue, StudySourcesLeadToDetailsNullDetailsNoDetailsAndNoRecord)
{
    map::DataConnection connection;
    connection.setDatabase(sampleBasinFolder());
    ASSERT_TRUE(connection.Connect());
    QSet<QString> details, nullDetails, masterIds;
    for (const auto &r : rows(QStringLiteral("SELECT * FROM StudyDetail"))) {
        const QString id = r.at(QStringLiteral("citid")).toString();
        (r.at(QStringLiteral("notes")).isValid() ? details : nullDetails).insert(id);
    }
    for (const auto &r : rows(QStringLiteral("SELECT ciid FROM master")))
        masterIds.insert(r.at(QStringLiteral("ciid")).toString());
    for (const char *key : {"stations", "studys", "stressors"}) {
        SCOPED_TRACE(key);
        auto set = connection.FindGeoDataset(QString::fromLatin1(key));
        ASSERT_TRUE(set);
        const int cit = set->fieldIndex(QStringLiteral("CITID"));
        QSet<int> kinds;
        for (int i = 0; i < set->featureCount(); ++i) {
            const QString id = set->text(i, cit);
            // Kinds are 0 for no CITID, 1 for a detail with notes, 2 for a detail with Null notes
            // and 3 for no detail row. Kind 4 is added as well for an id the master table lacks,
            // so one id can give both 3 and 4.
            kinds.insert(id.isEmpty() ? 0 : details.contains(id) ? 1 : nullDetails.contains(id) ? 2 : 3);
            // Here ids keep the case they are stored with, unlike the uppercased sets in the
            // earlier tests.
            if (!id.isEmpty() && !masterIds.contains(id))
                kinds.insert(4);
        }
        // Every one of the three layers must show the first four kinds.
        EXPECT_TRUE(kinds.contains(0) && kinds.contains(1) && kinds.contains(2) && kinds.contains(3));
        if (QString::fromLatin1(key) == QStringLiteral("stations")) {
            EXPECT_TRUE(kinds.contains(4)) << "a source that the catalogue does not hold";
        }
    }
}

TEST_F(SampleCatalogue, DiagramLinksHaveSeveralNoAndEmptyCitations)
{
    auto flowcharts = sWorkspace->OpenDatabase(sampleBasinFolder() + QStringLiteral("/flowcharts.mdb"));
    const auto all = rows(*flowcharts, QStringLiteral("SELECT * FROM flowtext"));
    QSet<qint64> recordnos;
    std::map<QString, int> perLink;
    bool emptyCitation = false;
    for (const auto &r : all) {
        recordnos.insert(r.at(QStringLiteral("recordno")).toLongLong());
        ++perLink[r.at(QStringLiteral("linkid")).toString()];
        // A citation may be empty but never Null.
        ASSERT_TRUE(r.at(QStringLiteral("citation")).isValid());
        emptyCitation = emptyCitation || r.at(QStringLiteral("citation")).toString().isEmpty();
    }
    // No recordno occurs twice.
    EXPECT_EQ(int(recordnos.size()), int(all.size()));
    EXPECT_TRUE(emptyCitation);
    // Link 3.1-1 has three citations, 3.1-3 has none, and at least one of 3.10-1 and 3.10-2 has
    // some.
    EXPECT_EQ(perLink[QStringLiteral("3.1-1")], 3);
    EXPECT_EQ(perLink.count(QStringLiteral("3.1-3")), 0u);
    EXPECT_GT(perLink.count(QStringLiteral("3.10-1")) + perLink.count(QStringLiteral("3.10-2")), 0u);
    EXPECT_EQ(perLink.count(QStringLiteral("4.2-2")) + perLink.count(QStringLiteral("4.3-22")), 0u) << "hidden buttons have no citations";
    int several = 0;
    for (const auto &[link, n] : perLink)
        several += n > 1 ? 1 : 0;
    // More than ten links carry more than one citation.
    EXPECT_GT(several, 10);
}

TEST(SampleDatabases, OpenInTheSqliteShell)
{
    // The test is skipped when the sqlite3 shell cannot be run.
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no sqlite3 shell on this machine";
    for (const QString &file : {kCatalogue, QStringLiteral("update.mdb"), QStringLiteral("flowcharts.mdb"), QStringLiteral("zoa-wkg.mdw")}) {
        // The quotes keep a file name with spaces, like the catalogue's, in one argument; each
        // file must list its tables with a zero exit status.
        const QString command = QStringLiteral("sqlite3 '%1/%2' .tables > /dev/null").arg(sampleBasinFolder(), file);
        EXPECT_EQ(std::system(command.toLocal8Bit().constData()), 0) << qPrintable(file);
    }
}

} // namespace
