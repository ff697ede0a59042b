// The variants, each a small change to the base set, and the writer's determinism.

#include "basinfixture.h"
#include "tests/common/testdir.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/recordset.h"
#include "platform/engine/workspace.h"
#include "platform/map/dataset.h"
#include "sampledata/samplebasin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace korvis;

namespace {

// File name of the catalogue that every database check opens.
const QString kCatalogue = QStringLiteral("zoa-kel database - secure.mdb");

// Sets the workgroup file in dir before creating the workspace with the fixed account, then opens
// the catalogue from the same folder; the wrong-password variant expects this call to throw
// EngineError.
std::shared_ptr<engine::Database> openCatalogue(engine::DBEngine &dbEngine, const QString &dir)
{
    dbEngine.setSystemDB(dir + QStringLiteral("/zoa-wkg.mdw"));
    auto ws = dbEngine.CreateWorkspace(QStringLiteral("new"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel"));
    return ws->OpenDatabase(dir + QLatin1Char('/') + kCatalogue);
}

// An empty result returns 0 without moving; otherwise it moves to the last row before reading
// RecordCount, so the count covers every row.
int count(engine::Database &db, const QString &sql)
{
    auto rs = db.OpenRecordset(sql, engine::dbOpenSnapshot);
    if (rs->EOF_())
        return 0;
    rs->MoveLast();
    return rs->RecordCount();
}

// Pairs a variant name given to the writer with the check run on the folder it writes.
struct VariantCase
{
    const char *variant;
    std::function<void(const QString &dir)> check;
};

TEST(SampleVariants, EachVariantChangesWhatItNames)
{
    const std::vector<VariantCase> cases = {
        {"compaction-leftover", [](const QString &dir) {
             // The compaction variant leaves a second catalogue file beside the first.
             EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/zoa-kel database - secure2.mdb")));
         }},
        {"duplicate-ciid", [](const QString &dir) {
             engine::DBEngine e;
             auto db = openCatalogue(e, dir);
             // Two master rows share one ciid, and the master table has no CitIndex index.
             EXPECT_EQ(count(*db, QStringLiteral("SELECT * FROM master WHERE ciid = 'B00005'")), 2);
             EXPECT_FALSE(db->TableDefs().Item(QStringLiteral("master"))->Indexes().find(QStringLiteral("CitIndex")));
         }},
        {"duplicate-studydetail", [](const QString &dir) {
             engine::DBEngine e;
             auto db = openCatalogue(e, dir);
             // Fewer distinct CitId values than rows means at least one CitId is repeated.
             EXPECT_LT(count(*db, QStringLiteral("SELECT DISTINCT CitId FROM StudyDetail")),
                       count(*db, QStringLiteral("SELECT * FROM StudyDetail")));
         }},
        {"documenttypetable", [](const QString &dir) {
             engine::DBEngine e;
             auto db = openCatalogue(e, dir);
             // One lookup table is present and the other is absent.
             EXPECT_TRUE(db->TableDefs().contains(QStringLiteral("DocumentTypeTable")));
             EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("Entity type Lookup Tables")));
         }},
        {"missing-layer", [](const QString &dir) {
             // Without a name the variant drops firet; with =lakes it drops lakes instead and
             // firet remains.
             EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/firet.shp")));
             EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/camp.shp")));
         }},
        {"missing-layer=lakes", [](const QString &dir) {
             EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/lakes.dbf")));
             EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/firet.shp")));
         }},
        {"no-map-data", [](const QString &dir) {
             // No shape files are written, but the catalogue still is.
             EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.shp")}).isEmpty());
             EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + kCatalogue));
         }},
        {"empty", [](const QString &dir) { EXPECT_TRUE(QDir(dir).isEmpty()); }},
        {"wrong-password", [](const QString &dir) {
             engine::DBEngine e;
             // The account cannot open the catalogue, so opening throws.
             EXPECT_THROW(openCatalogue(e, dir), engine::EngineError);
         }},
        {"no-flowcharts", [](const QString &dir) {
             EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/flowcharts.mdb")));
             EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/update.mdb")));
         }},
        {"no-indexes", [](const QString &dir) {
             engine::DBEngine e;
             auto db = openCatalogue(e, dir);
             // Both tables are written with no indexes at all.
             EXPECT_EQ(db->TableDefs().Item(QStringLiteral("master"))->Indexes().Count(), 0);
             EXPECT_EQ(db->TableDefs().Item(QStringLiteral("reference"))->Indexes().Count(), 0);
         }},
        {"empty-georef", [](const QString &dir) {
             // Both georef layers open but hold zero features.
             EXPECT_EQ(map::DataSet::open(dir + QStringLiteral("/georef.shp"))->featureCount(), 0);
             EXPECT_EQ(map::DataSet::open(dir + QStringLiteral("/upd_georef.shp"))->featureCount(), 0);
         }},
        {"unique-32767", [](const QString &dir) {
             auto georef = map::DataSet::open(dir + QStringLiteral("/georef.shp"));
             // The last georef feature's unique field holds 32767.
             EXPECT_EQ(georef->number(georef->featureCount() - 1, georef->fieldIndex(QStringLiteral("unique"))), 32767.0);
         }},
        {"null-ciid", [](const QString &dir) {
             engine::DBEngine e;
             EXPECT_EQ(count(*openCatalogue(e, dir), QStringLiteral("SELECT * FROM master WHERE CiId Is Null")), 1);
         }},
        {"ciid-zero", [](const QString &dir) {
             engine::DBEngine e;
             EXPECT_EQ(count(*openCatalogue(e, dir), QStringLiteral("SELECT * FROM master WHERE [ciid] = '0'")), 1);
         }},
    };
    for (const VariantCase &c : cases) {
        SCOPED_TRACE(c.variant);
        // Each case writes into a fresh temporary directory, under a basin subfolder.
        test::ScopedTestDir dir;
        const QString path = QString::fromStdString(dir.path().string()) + QStringLiteral("/basin");
        sampledata::SampleOptions options;
        options.variant = QString::fromLatin1(c.variant);
        options.pictures = false;
        sampledata::writeSampleBasin(path, options);
        c.check(path);
    }
    // An unknown variant name makes the writer throw invalid_argument.
    EXPECT_THROW(sampledata::writeSampleBasin(QStringLiteral("unused"), {1, 0, QStringLiteral("no-such-variant"), false}), std::invalid_argument);
}

// The shipped base set keeps all three indexes, has no compaction copy, and opens with the
// account.
TEST(SampleVariants, TheBaseSetHasItsIndexesAndTheAccountOpensIt)
{
    engine::DBEngine e;
    auto db = openCatalogue(e, test::sampleBasinFolder());
    EXPECT_TRUE(db->TableDefs().Item(QStringLiteral("master"))->Indexes().find(QStringLiteral("CitIndex")));
    EXPECT_TRUE(db->TableDefs().Item(QStringLiteral("reference"))->Indexes().find(QStringLiteral("uniqueidx")));
    EXPECT_TRUE(db->TableDefs().Item(QStringLiteral("StudyDetail"))->Indexes().find(QStringLiteral("sdidx")));
    EXPECT_FALSE(QFileInfo::exists(test::sampleBasinFolder() + QStringLiteral("/zoa-kel database - secure2.mdb")));
    // The password is not stored as written.
    QFile workgroup(test::sampleBasinFolder() + QStringLiteral("/zoa-wkg.mdw"));
    ASSERT_TRUE(workgroup.open(QIODevice::ReadOnly));
    // The raw workgroup bytes must not contain the account password as plain text.
    EXPECT_FALSE(workgroup.readAll().contains("tinsel"));
}

TEST(SampleVariants, TheSameSeedWritesTheSameBasin)
{
    test::ScopedTestDir dir;
    const QString again = QString::fromStdString(dir.path().string()) + QStringLiteral("/again");
    const QString other = QString::fromStdString(dir.path().string()) + QStringLiteral("/other");
    // Files written with seed 1 must match the shipped sample byte for byte, and files written
    // with seed 2 must differ from them.
    sampledata::writeSampleBasin(again, {1, 0, QString(), false});
    sampledata::writeSampleBasin(other, {2, 0, QString(), false});
    // Shape and table files are compared by digest for each layer and extension.
    for (const char *key : {"lakes", "rivers", "georef", "stations", "quarternary"}) {
        for (const char *ext : {".shp", ".dbf"}) {
            const QString name = QString::fromLatin1(key) + QString::fromLatin1(ext);
            EXPECT_EQ(test::fileDigest(again + QLatin1Char('/') + name), test::fileDigest(test::sampleBasinFolder() + QLatin1Char('/') + name)) << qPrintable(name);
            EXPECT_NE(test::fileDigest(other + QLatin1Char('/') + name), test::fileDigest(again + QLatin1Char('/') + name)) << qPrintable(name);
        }
    }
    // The catalogue's rows too (the files themselves carry the engine's own salts and stamps).
    engine::DBEngine e1, e2;
    auto a = openCatalogue(e1, again), b = openCatalogue(e2, test::sampleBasinFolder());
    auto ra = a->OpenRecordset(QStringLiteral("SELECT * FROM master"), engine::dbOpenSnapshot);
    auto rb = b->OpenRecordset(QStringLiteral("SELECT * FROM master"), engine::dbOpenSnapshot);
    int rows = 0;
    // Both recordsets are walked in step and compared on three fields; the loop stops when either
    // one ends.
    while (!ra->EOF_() && !rb->EOF_()) {
        for (const QString &f : {QStringLiteral("CiId"), QStringLiteral("Titl"), QStringLiteral("Abst")})
            ASSERT_EQ(ra->value(f), rb->value(f));
        ra->MoveNext();
        rb->MoveNext();
        ++rows;
    }
    // Both must end together, so a different row count fails even if every compared row matched.
    EXPECT_TRUE(ra->EOF_() && rb->EOF_());
    // More than 200 rows must have been compared, so an empty catalogue cannot pass.
    EXPECT_GT(rows, 200);
}

} // namespace
