// Logging on against the workgroup file and the rights it gives.
#include "enginefixture.h"

#include <QFile>

#include <sqlite3.h>

namespace korvis::engine::test {
namespace {

// Each test gets an engine bound to a fresh workgroup file holding the zoaadmin/tinsel account,
// plus the sample catalogue on disk.
class WorkgroupTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, because it provides db. The catalogue is written and db
        // closed afterwards, so the tests reopen that file through a workspace of engine.
        EngineTest::SetUp();
        createWorkgroupFile(QStringLiteral("zoa-wkg.mdw"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel"), 1000);
        engine.setSystemDB(QStringLiteral("zoa-wkg.mdw"));
        writeSampleCatalogue(*db);
        db->Close();
    }
    DBEngine engine;
};

// Workspace names are found without regard to case ("NEW" finds "new"), and an unknown name
// throws. The password must match exactly: "Tinsel" is refused. A wrong, empty or unknown account
// gives the same message for every pair.
TEST_F(WorkgroupTest, LogsOnWithTheAccountAndRefusesAnyOther)
{
    auto ws = engine.CreateWorkspace(QStringLiteral("new"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel"), dbUseJet);
    engine.Workspaces().Append(ws);
    auto found = engine.Workspaces().Item(QStringLiteral("NEW"));
    EXPECT_EQ(found, ws);
    EXPECT_EQ(found->UserName(), QStringLiteral("zoaadmin"));
    auto opened = found->OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_TRUE(opened->Updatable());

    struct Refused
    {
        QString user, password;
    };
    for (const Refused &r : {Refused{"zoaadmin", "Tinsel"}, Refused{"zoaadmin", ""}, Refused{"admin", "tinsel"}, Refused{"", ""}}) {
        try {
            engine.CreateWorkspace(QStringLiteral("x"), r.user, r.password);
            ADD_FAILURE() << "accepted " << r.user.toStdString() << "/" << r.password.toStdString();
        } catch (const EngineError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not a valid account name or password."));
        }
    }
    EXPECT_THROW(engine.Workspaces().Item(QStringLiteral("upd_ws")), EngineError);
}

TEST_F(WorkgroupTest, StoresNoPasswordAndFailsClearlyWithoutTheFile)
{
    QFile file(QStringLiteral("zoa-wkg.mdw"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The workgroup file's raw bytes must not contain the password text.
    EXPECT_FALSE(file.readAll().contains("tinsel"));

    DBEngine other;
    other.setSystemDB(QStringLiteral("missing.mdw"));
    try {
        other.CreateWorkspace(QStringLiteral("new"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel"));
        ADD_FAILURE() << "logged on without a workgroup file";
    } catch (const EngineError &e) {
        // With no workgroup file, the error must name the missing path so the user can tell which
        // file is absent.
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.mdw")));
    }
    QFile notWorkgroup(QStringLiteral("plain.mdw"));
    ASSERT_TRUE(notWorkgroup.open(QIODevice::WriteOnly));
    notWorkgroup.write("not a workgroup");
    notWorkgroup.close();
    other.setSystemDB(QStringLiteral("plain.mdw"));
    EXPECT_THROW(other.CreateWorkspace(QStringLiteral("new"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel")), EngineError);

    // Damaged workgroup files, each a fresh copy of the good one with one fault.
    ASSERT_TRUE(QFile::copy(QStringLiteral("zoa-wkg.mdw"), QStringLiteral("good.mdw")));
    // Each damage is applied to a fresh copy of the good file, so faults never add up. All three
    // must give the same "not a valid workgroup" message.
    const char *damages[] = {
        // A round count no account was written with would keep the logon busy for hours.
        "UPDATE korvis_users SET iterations = 2000000000",
        "DROP TABLE korvis_rights",
        "DROP TABLE korvis_users",
    };
    for (const char *damage : damages) {
        QFile::remove(QStringLiteral("zoa-wkg.mdw"));
        ASSERT_TRUE(QFile::copy(QStringLiteral("good.mdw"), QStringLiteral("zoa-wkg.mdw")));
        // The database is opened through sqlite directly, because the engine offers no way to
        // write these tables.
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open("zoa-wkg.mdw", &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, damage, nullptr, nullptr, nullptr), SQLITE_OK) << damage;
        sqlite3_close(raw);
        try {
            engine.CreateWorkspace(QStringLiteral("new"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel"));
            ADD_FAILURE() << "logged on after " << damage;
        } catch (const EngineError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("'zoa-wkg.mdw' is not a valid workgroup information file.")) << damage;
        }
    }
}

TEST_F(WorkgroupTest, ATableWithoutWriteRightIsNotUpdatable)
{
    // Write right is removed for keywords in test.mdb only. The recordset and Execute must both
    // honour it, and the error must name the table.
    setTableWritable(QStringLiteral("zoa-wkg.mdw"), QStringLiteral("zoaadmin"), QStringLiteral("test.mdb"), QStringLiteral("keywords"), false);
    auto ws = engine.CreateWorkspace(QStringLiteral("new"), QStringLiteral("zoaadmin"), QStringLiteral("tinsel"));
    auto catalogue = ws->OpenDatabase(QStringLiteral("test.mdb"));

    EXPECT_FALSE(catalogue->OpenRecordset(QStringLiteral("keywords"))->Updatable());
    EXPECT_TRUE(catalogue->OpenRecordset(QStringLiteral("master"))->Updatable());
    try {
        catalogue->Execute(QStringLiteral("INSERT INTO keywords VALUES ('x')"));
        ADD_FAILURE() << "wrote a read-only table";
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("keywords"))) << e.what();
    }
    // Reading stays allowed, and the rule binds this database only.
    EXPECT_EQ(rowsOf(catalogue->OpenRecordset(QStringLiteral("SELECT * FROM keywords"), dbOpenSnapshot)), QStringList{"fish"});
    // A second file with a keywords table of the same name, made through the static CreateDatabase
    // and closed so the workspace can open it. Its table stays updatable, so rights are held per
    // database and not per table name.
    auto other = DBEngine::CreateDatabase(QStringLiteral("update.mdb"));
    other->Execute(QStringLiteral("CREATE TABLE keywords (keywords TEXT(255))"));
    other->Close();
    auto update = ws->OpenDatabase(QStringLiteral("update.mdb"));
    EXPECT_TRUE(update->OpenRecordset(QStringLiteral("keywords"))->Updatable());
}

} // namespace
} // namespace korvis::engine::test
