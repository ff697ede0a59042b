#include "tests/common/qtprinters.h"
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "shared/frmsplash.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/frmspatial.h"

#include <QCryptographicHash>
#include <QListWidget>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::frmSpatial;
using viewer::kCatalogueFile;
using viewer::kCompactedFile;

namespace {

const QString kShutdownMessage = QStringLiteral("The database will compact upon shutdown. This may take up to 2 minutes");

/// The catalogue opens and still holds its records.
int masterRows()
{
    auto db = engine::DBEngine::OpenDatabase(kCatalogueFile, false, true);
    auto records = db->OpenRecordset(QStringLiteral("SELECT * FROM master"), engine::dbOpenSnapshot);
    records->MoveLast();
    const int rows = records->RecordCount();
    db->Close();
    return rows;
}

/// Another program holding the catalogue open, as the update program does while it runs.
struct OtherProgramHolding
{
    QProcess process;
    explicit OtherProgramHolding(const QString &path)
    {
        process.setStandardInputFile(path);
        process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        process.waitForStarted();
    }
    ~OtherProgramHolding()
    {
        process.kill();
        process.waitForFinished();
    }
};

struct Shutdown : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    ~Shutdown() override { test::resetViewerState(); }

    frmSpatial *start(const QString &variant = QString())
    {
        return test::startMainWindowHere(variant);
    }
};

} // namespace

TEST_F(Shutdown, ClosingCompactsTheCatalogueInPlace)
{
    for (const QString &variant : {QString(), QStringLiteral("compaction-leftover")}) {
        SCOPED_TRACE(variant.toStdString());
        frmSpatial *w = start(variant);
        const int rows = masterRows();
        const auto pointerChanges = services.screen.changes().size();
        ASSERT_EQ(QFileInfo::exists(kCompactedFile), !variant.isEmpty());

        w->close(); // as the user closes it
        EXPECT_FALSE(ui::Forms::isLoaded<frmSpatial>());
        EXPECT_EQ(services.messages.texts(), QStringList{kShutdownMessage});
        EXPECT_EQ(w->Map1->MousePointer(), ui::Pointer::Hourglass); // the map's pointer is not reset
        const std::vector<int> pointers(services.screen.changes().begin() + long(pointerChanges),
                                        services.screen.changes().end());
        EXPECT_EQ(pointers, (std::vector<int>{ui::Pointer::Hourglass, ui::Pointer::Default}));
        EXPECT_FALSE(viewer::CatalogueDb->isOpen());
        EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
        EXPECT_EQ(masterRows(), rows);

        services.messages.clear();
        test::resetViewerState();
    }
}

TEST_F(Shutdown, ACatalogueInUseByAnotherProgramIsNotCompacted)
{
    start();
    viewer::CatalogueDb->Close();
    const QByteArray before = test::fileDigest(kCatalogueFile);
    {
        OtherProgramHolding other(kCatalogueFile);
        ASSERT_TRUE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
        ASSERT_TRUE(ui::Forms::unload<frmSpatial>());
    }
    EXPECT_EQ(services.messages.texts(),
              (QStringList{kShutdownMessage, QStringLiteral("The database is in use by another program and was not compacted.")}));
    EXPECT_EQ(test::fileDigest(kCatalogueFile), before);
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
    EXPECT_FALSE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
}

TEST_F(Shutdown, ALockHeldByAnotherConnectionCountsAsInUse)
{
    test::copySampleBasinHere();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(kCatalogueFile).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
    const auto result = engine::DBEngine::CompactInPlace(kCatalogueFile, kCompactedFile);
    EXPECT_EQ(result.outcome, engine::CompactionOutcome::InUse);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
}

TEST_F(Shutdown, AFailedCompactionIsToldOnceLeavesTheFileAndStillCloses)
{
    frmSpatial *w = start();
    viewer::CatalogueDb->Close();
    // Damage the file so that its copy cannot be made.
    {
        QFile file(kCatalogueFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(0);
        file.write(QByteArray(4096, 'x'));
    }
    const QByteArray before = test::fileDigest(kCatalogueFile);
    w->close();
    EXPECT_FALSE(ui::Forms::isLoaded<frmSpatial>());
    ASSERT_EQ(services.messages.texts().size(), 2);
    EXPECT_EQ(services.messages.texts()[0], kShutdownMessage);
    EXPECT_TRUE(services.messages.texts()[1].startsWith(
        QStringLiteral("The database could not be compacted and was left as it was.")));
    EXPECT_EQ(services.messages.messages()[1].pointer, ui::Pointer::Default);
    EXPECT_FALSE(services.end.hasEnded()); // an ordinary end, not an error end
    EXPECT_EQ(test::fileDigest(kCatalogueFile), before);
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
}

TEST_F(Shutdown, ACopyThatDoesNotHoldTheCatalogueTablesNeverReplacesIt)
{
    test::copySampleBasinHere();
    const QByteArray before = test::fileDigest(kCatalogueFile);
    const auto result = engine::DBEngine::CompactInPlace(kCatalogueFile, kCompactedFile, {QStringLiteral("no_such_table")});
    EXPECT_EQ(result.outcome, engine::CompactionOutcome::Failed);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(test::fileDigest(kCatalogueFile), before);
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
}

TEST_F(Shutdown, ASessionOfSearchesLeavesTheCatalogueAtTheSizeOfAQuietOne)
{
    // The size a compaction gives the catalogue after a start without any search.
    start()->close();
    const qint64 clean = QFileInfo(kCatalogueFile).size();
    test::resetViewerState();

    // Seven whole-basin searches fill the selection and all six history levels.
    frmSpatial *w = test::startMainWindowHere();
    const int records = masterRows();
    w->setCombo2ListIndex(0);
    w->setList1ListIndex(0);
    const map::Rectangle basin = *w->GetRecordsetBounds(w->Map1->Layers().Item(26)->SearchExpression(QString()));
    for (int search = 0; search < 7; ++search) {
        viewer::PickedFeatures.reset();
        viewer::PickedShape = map::Shape(basin);
        w->SearchExtent = basin;
        services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
        w->CMDspatial_Click();
    }
    ASSERT_GT(viewer::RecordTotal, 0);
    ASSERT_EQ(viewer::HistCount, 5);
    for (int level = 0; level < viewer::kHistoryLevels; ++level)
        ASSERT_TRUE(viewer::historyLevelHoldsQuery(level)) << level;
    const qint64 used = QFileInfo(kCatalogueFile).size();

    w->close();
    const qint64 after = QFileInfo(kCatalogueFile).size();
    // The selection and the history are the session's own: the searches never grew the file.
    EXPECT_LE(double(used), double(clean) * 1.05) << "clean " << clean << ", in use " << used;
    EXPECT_LE(double(after), double(clean) * 1.05) << "clean " << clean << ", in use " << used;
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
    EXPECT_EQ(masterRows(), records);
}
