// Every database and data-set file of the basin damaged: what the viewer says at its start and
// during use. A message names the file; the viewer ends cleanly or goes on; it never crashes,
// hangs or harms the catalogue.
#include "tests/common/abandonedchange.h"
#include "tests/common/basincopy.h"
#include "tests/common/filedamage.h"
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/databasetestaccess.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/sqliteconnection.h"
#include "platform/map/dataconnection.h"
#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/maperror.h"
#include "platform/map/shape.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "shared/diagramart.h"
#include "shared/layertable.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/catalogue/queryrun.h"
#include "viewer/diagrams/diagramnumber.h"
#include "viewer/diagrams/flowdiagram.h"
#include "viewer/start/general.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/frmspatial.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace korvis;
using test::Damage;

namespace {

/// The catalogue as SQLite's own check finds it ("ok" when sound).
QString catalogueCheck()
{
    auto db = engine::DBEngine::OpenDatabase(viewer::kCatalogueFile, false, true);
    // quick_check answers "ok" on a sound file; an empty result below means the statement gave no
    // row.
    engine::SqliteStatement check = engine::DatabaseTestAccess::connection(*db).prepare(QStringLiteral("PRAGMA quick_check"));
    const QString result = check.step() ? check.columnValue(0).toString() : QString();
    db->Close();
    return result;
}

// The match ignores case, so a message naming GEOREF counts for georef.
bool anyMentions(const QStringList &messages, const QString &name)
{
    for (const QString &m : messages) {
        if (m.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Schema damage applies only to database files; data-set files get the other three.
const Damage kDatabaseDamages[] = {Damage::Zeroed, Damage::Truncated, Damage::PageFlipped, Damage::Schema};
const Damage kFileDamages[] = {Damage::Zeroed, Damage::Truncated, Damage::PageFlipped};

class DamagedFileAtViewerStart : public ::testing::TestWithParam<const char *>
{};

TEST_P(DamagedFileAtViewerStart, IsNamedAndTheStartEndsCleanlyOrGoesOn)
{
    const QString file = QString::fromLatin1(GetParam());
    // Files ending in .mdb or .mdw are databases; every other parameter is a part of a data set.
    const bool database = file.endsWith(QLatin1String(".mdb")) || file.endsWith(QLatin1String(".mdw"));
    // The diagram database is read only during use (below), "update.mdb" only by the other program.
    const bool readAtStart = file != QLatin1String("flowcharts.mdb") && file != QLatin1String("update.mdb");
    // Messages name a data set rather than its part, so for lakes.shx the name looked for is
    // lakes.
    const QString named = database ? file : QFileInfo(file).completeBaseName();
    // Schema is skipped for data-set parts, so they get three runs and databases get four.
    for (const Damage damage : kDatabaseDamages) {
        if (!database && damage == Damage::Schema)
            continue;
        SCOPED_TRACE(file.toStdString() + " " + test::damageName(damage));
        test::ScopedTestDir dir;
        ui::RecordingServices services;
        test::copySampleBasinHere();
        ASSERT_TRUE(test::damageFile(file, damage));
        // Digest after the damage, so that when the catalogue itself is the damaged file, the
        // start can be shown not to have written it.
        const QByteArray damagedCatalogue = test::fileDigest(viewer::kCatalogueFile);

        // The viewer went on only if the guarded Main returned true and no end was recorded;
        // otherwise a nonzero exit code is required.
        const bool started = ui::runGuarded([] { viewer::Main(); });
        const QStringList messages = services.messages.texts();
        const bool goesOn = started && !services.end.hasEnded();
        if (!goesOn) {
            EXPECT_NE(services.end.exitCode(), 0);
        }
        // A file the start does not read must leave the start undisturbed.
        if (!readAtStart) {
            EXPECT_TRUE(goesOn) << messages.join(" | ").toStdString();
        } else if (damage == Damage::PageFlipped) {
            // Inverted coordinates or field bytes may still be a readable data set, and a page the
            // start never reads passes unseen: then the viewer goes on; what it cannot read it names.
            if (!messages.isEmpty() || !goesOn) {
                // A message naming the file is required only when the start said something or
                // stopped.
                EXPECT_TRUE(anyMentions(messages, named)) << messages.join(" | ").toStdString();
            }
        } else {
            EXPECT_TRUE(anyMentions(messages, named)) << messages.join(" | ").toStdString();
        }
        test::resetViewerState();
        ui::Forms::discardAll();
        if (file == viewer::kCatalogueFile) {
            EXPECT_EQ(test::fileDigest(viewer::kCatalogueFile), damagedCatalogue); // never written over
        } else {
            EXPECT_EQ(catalogueCheck(), QStringLiteral("ok"));
        }
    }
}

// Test names replace every character outside A-Z, a-z and 0-9 with an underscore, so "zoa-wkg.mdw"
// runs as zoa_wkg_mdw.
INSTANTIATE_TEST_SUITE_P(BasinFiles, DamagedFileAtViewerStart,
                         ::testing::Values("zoa-kel database - secure.mdb", "zoa-wkg.mdw", "flowcharts.mdb", "update.mdb",
                                           "georef.shp", "georef.shx", "georef.dbf", "lakes.shp", "lakes.shx",
                                           "lakes.dbf", "towns.shp", "towns.shx", "towns.dbf"),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return name.toStdString();
                         });

TEST(DamagedFilesAtViewerStart, ADamagedRecordOffsetIsReportedWithTheMapComponentsError)
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    test::copySampleBasinHere();
    {
        // The second record's offset (big-endian 16-bit words) points far beyond the .shp.
        QFile shx(QStringLiteral("georef.shx"));
        ASSERT_TRUE(shx.open(QIODevice::ReadWrite));
        // 100 skips the .shx header, and each index entry is 8 bytes (offset, then length), so
        // byte 108 starts the second record's offset.
        ASSERT_TRUE(shx.seek(100 + 8));
        shx.write(QByteArray("\x7f\xff\xff\x00", 4));
    }
    // The map component opens the data set alone first, so its own error text is known before the
    // viewer's message is compared.
    map::DataConnection direct;
    direct.setDatabase(QDir::currentPath());
    ASSERT_TRUE(direct.Connect());
    ASSERT_FALSE(direct.FindGeoDataset(QStringLiteral("georef")));
    const QString mapError = direct.lastError();
    EXPECT_TRUE(mapError.contains(QStringLiteral("georef.sh"))) << mapError.toStdString();

    EXPECT_TRUE(ui::runGuarded([] { viewer::Main(); }));
    EXPECT_FALSE(services.end.hasEnded());
    const QStringList messages = services.messages.texts();
    ASSERT_FALSE(messages.isEmpty());
    // The first message quotes that error whole, with the list title of the layer table's first
    // entry.
    EXPECT_EQ(messages.front(), QStringLiteral("The map data set \"georef\" cannot be read: %1; the layer \"%2\" is shown empty.")
                                    .arg(mapError, shared::layerTable()[0].listTitle));
    test::resetViewerState();
    ui::Forms::discardAll();
}

TEST(DamagedFilesAtViewerStart, AJournalLeftAsItIsIsSaidOnceAndEveryLayerIsShown)
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    test::copySampleBasinHere();
    // A journal naming a file that is no data set's: left as it is, with the data sets beside it.
    QByteArray journal("DATASET-JOURNAL\x01", 16);
    // Appends v as width bytes, least significant first: put(100, 8) adds 100 and then seven zero
    // bytes.
    const auto put = [&](quint64 v, int width) {
        for (int i = 0; i < width; ++i)
            journal.append(char((v >> (8 * i)) & 0xff));
    };
    const QByteArray name = QFile::encodeName(viewer::kCatalogueFile);
    put(1, 4);
    // The name's byte length comes before the name itself.
    put(quint64(name.size()), 4);
    journal.append(name);
    put(100, 8);
    put(0, 4);
    // A 64-bit FNV-1a checksum over every byte written so far, appended last, so the journal is
    // taken as well formed.
    quint64 h = 1469598103934665603ULL;
    for (const char c : journal) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    put(h, 8);
    {
        QFile file(QStringLiteral("datasets.journal"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(journal), journal.size());
    }
    // The start may grow the catalogue but must not shrink it, so its size is kept for comparison.
    const qint64 catalogueSize = QFileInfo(viewer::kCatalogueFile).size();

    EXPECT_TRUE(ui::runGuarded([] { viewer::Main(); }));
    EXPECT_FALSE(services.end.hasEnded());
    const QStringList messages = services.messages.texts();
    // Exactly one message: the journal is reported once, not once per layer.
    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("datasets.journal in")) && messages[0].contains(QString::fromUtf8(name))
                && messages[0].contains(QStringLiteral("move datasets.journal out of the folder")))
        << messages[0].toStdString();
    // The georef layer still has features, so the data sets beside the journal were opened.
    EXPECT_GT(viewer::GeorefLayer->dataSet()->liveCount(), 0);
    test::resetViewerState();
    ui::Forms::discardAll();
    // The catalogue the journal named is whole (the viewer's own start may write to it).
    EXPECT_GE(QFileInfo(viewer::kCatalogueFile).size(), catalogueSize);
    EXPECT_EQ(catalogueCheck(), QStringLiteral("ok"));
    // The journal is left where it was.
    EXPECT_TRUE(QFile::exists(QStringLiteral("datasets.journal")));
}

TEST(DamagedFilesAtViewerStart, BesideAJournalNobodyMayTakeBackTheViewerStartsWithOneMessage)
{
    test::ScopedTestDir dir;
    test::copySampleBasinHere();
    const auto files = [] { return test::readReferenceLayerFiles(); };
    const QList<QByteArray> before = files();
    // A reference created in both layers, the program killed at each step that leaves the journal;
    // then no lock to be had (the lock file's name taken by a folder).
    int left = 0;
    // kill counts up the step at which AbandonAtStep stops the change; the first run that is not
    // stopped means every step has been tried.
    for (int kill = 0;; ++kill) {
        SCOPED_TRACE(kill);
        bool stopped = false;
        {
            const test::AbandonAtStep abandon(kill);
            // A MapError from the abandoned step is expected; stopped() tells whether that step
            // was reached.
            try {
                const auto georef = map::DataSet::open(QStringLiteral("georef.shp"));
                const auto upd = map::DataSet::open(QStringLiteral("upd_georef.shp"));
                const map::Rectangle extent = georef->Extent();
                const map::Shape square(map::Polygon({QPolygonF({QPointF(extent.Left(), extent.Bottom()),
                                                                 QPointF(extent.Left() + 500, extent.Bottom()),
                                                                 QPointF(extent.Left() + 500, extent.Bottom() + 500),
                                                                 QPointF(extent.Left(), extent.Bottom())})}));
                // One change covers both data sets, so an abandoned step can leave a journal for
                // both.
                map::DataSetChange change({georef, upd});
                georef->addFeature(square, {});
                upd->addFeature(square, {});
                change.commit();
            } catch (const map::MapError &) {
            }
            stopped = abandon.stopped();
        }
        if (!stopped)
            break;
        // Steps that leave no journal are not cases for this test.
        if (!QFile::exists(map::DataSetChange::journalName()))
            continue;
        ++left;
        // A folder takes the lock file's name, so no opening can get the lock.
        QFile::remove(QStringLiteral("datasets.lock"));
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("datasets.lock")));
        const QList<QByteArray> halfWay = files();
        {
            ui::RecordingServices services;
            EXPECT_TRUE(ui::runGuarded([] { viewer::Main(); }));
            EXPECT_FALSE(services.end.hasEnded());
            const QStringList messages = services.messages.texts();
            ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("datasets.journal in"))
                        && messages[0].contains(QStringLiteral("lock")))
                << messages[0].toStdString();
            test::resetViewerState();
            ui::Forms::discardAll();
        }
        // Without the lock, the start left the half-made change as it was.
        EXPECT_EQ(files(), halfWay);
        EXPECT_TRUE(QFile::exists(map::DataSetChange::journalName()));
        ASSERT_TRUE(QDir().rmdir(QStringLiteral("datasets.lock")));
        // With the lock to be had, the next opening takes the change back.
        map::DataSet::open(QStringLiteral("georef.shp"));
        EXPECT_EQ(files(), before);
    }
    map::DataSetChange::setChangeableDataSets({});
    // More than three steps have to leave a journal, which shows the loop covered the change.
    EXPECT_GT(left, 3);
}

// ---- during use ----------------------------------------------------------------------------------

TEST(DamagedFilesInViewerUse, ADamagedDiagramDatabaseIsNamedAndTheViewerGoesOn)
{
    for (const Damage damage : kDatabaseDamages) {
        SCOPED_TRACE(test::damageName(damage));
        test::ScopedTestDir dir;
        ui::RecordingServices services;
        viewer::frmSpatial *spatial = test::startMainWindowHere();
        // The damage comes after the main window started, so only the diagram tool meets it.
        ASSERT_TRUE(test::damageFile(QStringLiteral("flowcharts.mdb"), damage));
        services.messages.clear();

        // The diagram tool, then a link of a diagram, each as the user presses them.
        ui::runGuarded([&] { spatial->Toolbar1_ButtonClick(QStringLiteral("FlowCharts")); });
        // The diagram window and its link run only if the diagram database still opened; either
        // way flowcharts.mdb has to be named.
        if (viewer::FlowchartsDb && viewer::FlowchartsDb->isOpen()) {
            const shared::DiagramWindow *diagram = shared::findDiagramWindow(QStringLiteral("flow42"));
            auto *window = static_cast<viewer::FlowDiagram *>(ui::Forms::load(std::make_unique<viewer::FlowDiagram>(*diagram)));
            viewer::DiagramNumber = viewer::diagramNumberFromKey(diagram->key);
            // Presses the first button in the diagram's cmd map.
            window->cmd.begin()->second->click();
        }
        EXPECT_FALSE(services.end.hasEnded());
        EXPECT_TRUE(anyMentions(services.messages.texts(), QStringLiteral("flowcharts.mdb")))
            << services.messages.texts().join(" | ").toStdString();
        EXPECT_TRUE(ui::Forms::isLoaded<viewer::frmSpatial>());
        test::resetViewerState();
        ui::Forms::discardAll();
    }
}

TEST(DamagedFilesInViewerUse, ACatalogueDamagedUnderTheRunningViewerIsNamedAndTheViewerGoesOn)
{
    for (const Damage damage : {Damage::Zeroed, Damage::Truncated}) {
        SCOPED_TRACE(test::damageName(damage));
        test::ScopedTestDir dir;
        ui::RecordingServices services;
        viewer::frmSpatial *spatial = test::startMainWindowHere();
        // Queries run through viewer::runQuery for this round, and the handler is set back to null
        // at the round's end.
        viewer::frmQuery::runQueryHandler = viewer::runQuery;
        ASSERT_TRUE(test::damageFile(viewer::kCatalogueFile, damage));
        services.messages.clear();

        // A search, then the record browser's tool, as the user presses them.
        ui::runGuarded([&] {
            spatial->setCombo2ListIndex(0);
            viewer::frmQuery *q = ui::Forms::get<viewer::frmQuery>();
            q->txtCriteria[0]->setText(QStringLiteral("auth Like '*a*'"));
            q->opNEW->setChecked(true);
            q->cmdRunQuery_Click();
        });
        ui::runGuarded([&] { spatial->Toolbar1_ButtonClick(QStringLiteral("PrevQuery")); });
        EXPECT_FALSE(services.end.hasEnded());
        EXPECT_TRUE(anyMentions(services.messages.texts(), viewer::kCatalogueFile))
            << services.messages.texts().join(" | ").toStdString();
        viewer::frmQuery::runQueryHandler = nullptr;
        test::resetViewerState();
        ui::Forms::discardAll();
    }
}

// ---- every data set of the basin, as the map component opens it --------------------------------

TEST(DamagedDataSets, EveryDataSetFileDamagedIsRefusedNamingTheDataSet)
{
    const QString basin = test::sampleBasinFolder();
    const QStringList shapes = QDir(basin).entryList({QStringLiteral("*.shp")}, QDir::Files);
    // At least 30 data sets, so an empty or wrong basin folder cannot pass with no cases.
    ASSERT_GE(shapes.size(), 30);
    for (const QString &shp : shapes) {
        const QString key = shp.chopped(4);
        for (const char *ext : {".shp", ".shx", ".dbf"}) {
            for (const Damage damage : kFileDamages) {
                const QString file = key + QString::fromLatin1(ext);
                SCOPED_TRACE(file.toStdString() + " " + test::damageName(damage));
                test::ScopedTestDir caseDir;
                // The three parts of one data set are copied fresh for each damaged file.
                for (const char *part : {".shp", ".shx", ".dbf"})
                    QFile::copy(basin + QLatin1Char('/') + key + QString::fromLatin1(part), key + QString::fromLatin1(part));
                ASSERT_TRUE(test::damageFile(file, damage));
                map::DataConnection connection;
                connection.setDatabase(QDir::currentPath());
                if (!connection.Connect()) {
                    // The folder connection may be refused only for zeroed or truncated damage.
                    EXPECT_TRUE(damage != Damage::PageFlipped) << connection.lastError().toStdString();
                    continue;
                }
                if (!connection.FindGeoDataset(key)) {
                    // A refused data set has to be reported as damaged, not as missing, with its
                    // key in the error.
                    EXPECT_FALSE(connection.lastFindWasMissing());
                    EXPECT_TRUE(connection.lastError().contains(key)) << connection.lastError().toStdString();
                }
            }
        }
    }
}

} // namespace
