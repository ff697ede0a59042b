// Programs started together on a catalogue that a start must still prepare (its indexes, the
// document types' name, the attached georef table): every start succeeds, and the catalogue is
// prepared once, by whichever program took the write lock first; the other finds it prepared.
#include "tests/common/basincopy.h"
#include "tests/common/testdir.h"

#include "shared/cataloguenames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <memory>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace korvis {
namespace {

constexpr int kReplyMs = 60000; // a bound for a hung helper, never a measure of speed

/// One program's start as a process of its own in the current folder.
class ProgramStart
{
public:
    explicit ProgramStart(const QString &program)
    {
        mProcess.setWorkingDirectory(QDir::currentPath());
        mProcess.start(QStringLiteral(KORVIS_PROGRAM_START), {program});
    }
    ~ProgramStart()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished();
        }
    }
    ProgramStart(const ProgramStart &) = delete;
    ProgramStart &operator=(const ProgramStart &) = delete;

    /// The next line the helper prints; empty once it has ended.
    QString line()
    {
        while (!mProcess.canReadLine()) {
            if (!mProcess.waitForReadyRead(kReplyMs))
                return QString::fromUtf8(mProcess.readAllStandardOutput()).trimmed();
        }
        return QString::fromUtf8(mProcess.readLine()).trimmed();
    }
    /// Sent at once, not when the test next waits for this helper.
    void go()
    {
        mProcess.write("go\n");
        mProcess.waitForBytesWritten(kReplyMs);
    }
    /// Every line the helper printed after "go", once it has ended.
    QStringList rest()
    {
        if (!mProcess.waitForFinished(kReplyMs))
            mProcess.kill();
        mProcess.waitForFinished();
        return QString::fromUtf8(mProcess.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    /// What the helper said on its error output (a crash's words).
    std::string errors() { return QString::fromUtf8(mProcess.readAllStandardError()).toStdString(); }

private:
    QProcess mProcess;
};

/// Copies what the two starts read of the basin (the account, both databases, the georef table
/// that becomes `shape`) from the variant into the current folder: the whole basin would take
/// longer to copy than the starts take.
void copyStartFilesHere(const QString &variant)
{
    const QDir basin(test::sampleBasinFolder(variant));
    for (const QString &name : {shared::kWorkgroupFile, shared::kCatalogueFile, shared::kUpdateFile,
                                QStringLiteral("georef.dbf"), QStringLiteral("georef.shp"), QStringLiteral("georef.shx")})
        ASSERT_TRUE(QFile::copy(basin.filePath(name), name)) << name.toStdString();
}

/// What the catalogue stores of `type` ("index" or "table"), by name, read with SQLite directly.
QStringList stored(const char *type)
{
    QStringList names;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(shared::kCatalogueFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, type, -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    names.sort();
    return names;
}

// Two programs told to start at one moment, round after round on a fresh unprepared catalogue:
// neither is refused, and between them each change is made once.
TEST(ProgramsStartedTogether, OnAnUnpreparedCatalogueBothStartAndItIsPreparedOnce)
{
    // The update program builds only the indexes it needs itself.
    const QStringList byUpdate = {
        QStringLiteral("Indexes.Append CitIndex"),
        QStringLiteral("Indexes.Append uniqueidx"),
        QStringLiteral("TableDef.Name = DocumentTypeTable"),
        QStringLiteral("TableDefs.Append shape"),
    };
    const QStringList byViewer = QStringList(byUpdate) << QStringLiteral("Indexes.Append citididx")
                                                       << QStringLiteral("Indexes.Append sdidx");
    struct Pair
    {
        const char *first, *second;
    };
    constexpr int kRounds = 5;
    for (const Pair pair : {Pair{"viewer", "viewer"}, Pair{"viewer", "update"}, Pair{"update", "viewer"},
                            Pair{"update", "update"}}) {
        const bool viewer = qstrcmp(pair.first, "viewer") == 0 || qstrcmp(pair.second, "viewer") == 0;
        QStringList preparation = viewer ? byViewer : byUpdate;
        preparation.sort();
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(pair.first) + " and " + pair.second + ", round " + std::to_string(round));
            test::ScopedTestDir dir;
            copyStartFilesHere(QStringLiteral("no-indexes"));
            ASSERT_TRUE(stored("index").filter(QStringLiteral("idx"), Qt::CaseInsensitive).isEmpty());
            ProgramStart first(QString::fromLatin1(pair.first));
            ProgramStart second(QString::fromLatin1(pair.second));
            ASSERT_EQ(first.line(), QStringLiteral("ready"));
            ASSERT_EQ(second.line(), QStringLiteral("ready"));
            first.go();
            second.go();
            QStringList made;
            for (ProgramStart *program : {&first, &second}) {
                QStringList lines = program->rest();
                ASSERT_FALSE(lines.isEmpty()) << program->errors();
                EXPECT_EQ(lines.takeFirst(), QStringLiteral("ok")) << lines.join(QLatin1Char('\n')).toStdString();
                made << lines;
            }
            made.sort();
            EXPECT_EQ(made, preparation);
            const QStringList tables = stored("table");
            EXPECT_TRUE(tables.contains(QStringLiteral("DocumentTypeTable")));
            EXPECT_FALSE(tables.contains(QStringLiteral("Entity type Lookup Tables")));
            EXPECT_TRUE(tables.contains(QStringLiteral("shape")));
            // Each index built stands once, beside SQLite's own of the engine's tables.
            QStringList indexes = stored("index");
            indexes.removeIf([](const QString &name) { return name.startsWith(QLatin1String("sqlite_")); });
            QStringList built;
            for (const QString &change : preparation) {
                if (change.startsWith(QLatin1String("Indexes.Append ")))
                    built << change.section(QLatin1Char(' '), 1);
            }
            built.sort();
            EXPECT_EQ(indexes, built);
        }
    }
}

} // namespace
} // namespace korvis
