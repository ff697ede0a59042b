// Creating and deleting references stopped at every file-changing step, under a file-size limit and
// over a damaged file: the two reference layers always hold all of a change or none of it, and the
// next opening of either finds them sound.

#include "tests/common/abandonedchange.h"
#include "tests/common/basincopy.h"
#include "tests/common/recordingservices.h"
#include "tests/common/testdir.h"
#include "tests/update/updatebasin.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/recordset.h"
#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/layer.h"
#include "platform/map/maperror.h"
#include "platform/ui/errorboundary.h"
#include "update/start/general.h"
#include "shared/layertable.h"
#include "update/workspace/spatialrefs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <tuple>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvis;

namespace {

/// A journal as the format has it, written here independently of the program's writer: the files
/// with their lengths, the regions with their bytes, and a checksum that holds.
QByteArray journalOf(const std::vector<std::pair<QByteArray, quint64>> &files,
                     const std::vector<std::tuple<quint32, quint64, QByteArray>> &regions)
{
    // The signature is passed with an explicit length of 16, so its trailing \x01 byte is kept as
    // part of it rather than ending the string.
    QByteArray out("DATASET-JOURNAL\x01", 16);
    // Appends the low `width` bytes of `v`, least significant first; put(0x0102, 4) appends 02 01
    // 00 00. Every count, length and offset of the journal is written this way.
    const auto put = [&](quint64 v, int width) {
        for (int i = 0; i < width; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    // File table: a 4-byte count, then for each file a 4-byte name length, the name's bytes and
    // the 8-byte length the file is to have.
    put(files.size(), 4);
    for (const auto &[name, length] : files) {
        put(quint64(name.size()), 4);
        out.append(name);
        put(length, 8);
    }
    // Region table: a 4-byte count, then for each region the 4-byte index of its file in the file
    // table, the 8-byte offset, the 4-byte byte count and the bytes themselves.
    put(regions.size(), 4);
    for (const auto &[file, offset, bytes] : regions) {
        put(file, 4);
        put(offset, 8);
        put(quint64(bytes.size()), 4);
        out.append(bytes);
    }
    // The checksum runs over every byte appended so far, signature included: each byte is XORed in
    // and the running value is then multiplied by a fixed 64-bit constant, wrapping modulo 2^64.
    quint64 h = 1469598103934665603ULL;
    for (const char c : out) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    // The checksum goes last, so a journal whose final 8 bytes differ from this value over
    // everything before them fails its check.
    put(h, 8);
    return out;
}

/// Every file under the folder (its subfolders too) with its bytes, but the journal and the lock.
std::map<QString, QByteArray> everyFile(const QString &folder)
{
    std::map<QString, QByteArray> files;
    // Hidden and system files are included and subfolders are walked, so a link or file made
    // anywhere under the folder, such as in "elsewhere", shows up in the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        // These two are skipped because they may be written while layers are opened, and the
        // callers compare this map before and after to prove no other file changed.
        if (name == map::DataSetChange::journalName() || name == QStringLiteral("datasets.lock"))
            continue;
        QFile file(path);
        // A file that cannot be opened still takes part in the comparison under a placeholder,
        // rather than vanishing from the map.
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return files;
}

/// A shapefile header (100 bytes of `shp`) declaring `length` bytes.
QByteArray headerDeclaring(const QByteArray &shp, quint64 length)
{
    // The first 100 bytes of a .shp are its header; only the file-length field is rewritten, so
    // shape type and bounds stay as in `shp`.
    QByteArray head = shp.left(100);
    // The shapefile header counts its length in 16-bit words: a length of 100 bytes becomes 50
    // words, written big-endian at bytes 24 to 27 as 00 00 00 32.
    const quint32 words = quint32(length / 2);
    for (int i = 0; i < 4; ++i)
        head[24 + i] = char((words >> (8 * (3 - i))) & 0xff);
    return head;
}

// The tests index this list, and the lists read from it, as 0 georef.shp, 2 georef.dbf, 3
// upd_georef.shp and 5 upd_georef.dbf.
const QStringList &kFiles = test::referenceLayerFiles();

QList<QByteArray> readFiles()
{
    return test::readReferenceLayerFiles();
}

void writeFiles(const QList<QByteArray> &contents)
{
    test::writeReferenceLayerFiles(contents);
}

/// Both layers as a fresh opening reads them (rolling back what a stopped change left).
struct Layers
{
    // Each test scope builds its own pair; letting it go out of scope releases both data sets
    // before the files are read or rewritten.
    map::MapLayer georef, upd;
    Layers()
    {
        georef.setDataSet(map::DataSet::open(QStringLiteral("georef.shp")));
        upd.setDataSet(map::DataSet::open(QStringLiteral("upd_georef.shp")));
    }
};

map::Shape square(double x, double y, double side)
{
    return map::Shape(map::Polygon({QPolygonF({QPointF(x, y), QPointF(x + side, y), QPointF(x + side, y + side),
                                               QPointF(x, y + side), QPointF(x, y)})}));
}

QString storeOne(Layers &layers)
{
    // The square's corner is placed a third of the way into georef's extent, so it lies inside the
    // layer's area whatever the sample basin covers; the callers treat an empty message as
    // success.
    const map::Rectangle extent = layers.georef.dataSet()->Extent();
    return update::storeReference(layers.georef, layers.upd,
                                  square(extent.Left() + extent.Width() / 3, extent.Bottom() + extent.Height() / 3, 500),
                                  QStringLiteral("JOURNALLED_3"), 900001);
}

/// Deletes the first live georef record (it has a twin in upd_georef in the sample basin).
QString deleteFirst(Layers &layers)
{
    // The shown set is taken fresh from the layer, so MoveFirst lands on the first live record
    // after any earlier changes.
    map::FeatureSetPtr shown = layers.georef.Records();
    shown->MoveFirst();
    return update::deleteReference(shown, layers.upd);
}

/// Deletes the last georef record, the one a create just added: its null shape is shorter, so the
/// change shortens georef.shp.
QString deleteLast(Layers &layers)
{
    map::FeatureSetPtr shown = layers.georef.Records();
    // After startWithANewReference the last record is the one storeOne added, so both layers lose
    // their final record.
    shown->MoveLast();
    return update::deleteReference(shown, layers.upd);
}

/// Deletes a georef record half-way through the layer.
QString deleteMiddle(Layers &layers)
{
    map::FeatureSetPtr shown = layers.georef.Records();
    shown->MoveFirst();
    // Moves liveCount / 2 records on from the first; with 7 live records it stops on the fourth,
    // so neither end of either file is touched.
    for (int i = 0; i < layers.georef.dataSet()->liveCount() / 2; ++i)
        shown->MoveNext();
    return update::deleteReference(shown, layers.upd);
}

/// The changes every stop is tried on. The last record deleted is one a create added first, as a
/// reference just drawn is deleted (both layers' last records then shorten their .shp).
const std::pair<const char *, std::function<QString(Layers &)>> kChanges[] = {
    {"create", storeOne}, {"delete first", deleteFirst}, {"delete last", deleteLast}, {"delete middle", deleteMiddle}};

// Each test works on its own copy of the sample basin, with `before` holding the reference layers'
// files as the test's starting point; the tests rely on `before` being put back after each changed
// run.
struct ReferenceJournal : ::testing::Test
{
    test::ScopedTestDir dir;
    QList<QByteArray> before;

    // The changeable set is made before copying or opening anything, because a change to a data
    // set outside it would be refused.
    void SetUp() override
    {
        // As both programs have it: only the reference layers are changed.
        map::DataSetChange::setChangeableDataSets(shared::referenceLayerKeys());
        test::copySampleBasinHere();
        before = readFiles();
    }

    /// Makes the basin's "before" the one where a reference was just created, so that deleting
    /// the last record deletes it.
    void startWithANewReference()
    {
        Layers layers;
        ASSERT_EQ(storeOne(layers), QString());
        before = readFiles();
    }
    void TearDown() override
    {
        // The fault hook and the changeable set are process-wide, so leaving them set would make
        // the next test's changes fail or be refused.
        map::DataSetChange::setFaultHook({});
        map::DataSetChange::setChangeableDataSets({});
    }

    /// The files after the change ran whole; the basin is put back as it was.
    QList<QByteArray> afterWhole(const std::function<QString(Layers &)> &change)
    {
        {
            // The inner scope closes both layers before their files are read, so `after` holds
            // what the change left on disk.
            Layers layers;
            EXPECT_EQ(change(layers), QString());
        }
        const QList<QByteArray> after = readFiles();
        writeFiles(before);
        return after;
    }

    /// Opens both layers as either program would and expects them sound and holding all of the
    /// change or none of it.
    void expectAllOrNothing(const QList<QByteArray> &after, bool *changed = nullptr)
    {
        Layers layers;  // throws (failing the test) when the start's checks refuse a layer
        EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
        const QList<QByteArray> now = readFiles();
        // The comparison is against the whole list of files, so one layer changed and the other
        // not counts as a partial change.
        EXPECT_TRUE(now == before || now == after) << "the layers hold part of the change";
        if (changed)
            *changed = now == after;
    }
};

} // namespace

TEST_F(ReferenceJournal, ACreateOrDeleteStoppedAtEachStepLeavesBothLayersBeforeOrAfter)
{
    // Done first so that "delete last" removes the record a create added, which the size checks
    // below need.
    startWithANewReference();
    for (const auto &[name, change] : kChanges) {
        SCOPED_TRACE(name);
        const QList<QByteArray> after = afterWhole(change);
        // A change that left the files as they were would make every "all or nothing" check pass
        // without proving anything.
        ASSERT_NE(after, before);
        if (std::string(name) == "delete last") {
            ASSERT_LT(after[0].size(), before[0].size()) << "the delete does not shorten georef.shp";
            ASSERT_LT(after[3].size(), before[3].size()) << "the delete does not shorten upd_georef.shp";
        }
        bool sawBefore = false, sawAfter = false;
        // Stop counts rise until a run completes unstopped; stop 0 abandons the very first
        // file-changing step, and the last round is the change running whole.
        for (int stop = 0;; ++stop) {
            SCOPED_TRACE(stop);
            bool stopped = false;
            {
                // While the guard lives, the change is abandoned at step number `stop`;
                // `stopped()` tells afterwards whether that step was reached.
                const test::AbandonAtStep abandon(stop);
                Layers layers;
                const QString message = change(layers);
                stopped = abandon.stopped();
                // A stopped change must report failure and an unstopped one must report none, so
                // the message is empty exactly when nothing was stopped.
                EXPECT_EQ(message.isEmpty(), !stopped) << message.toStdString();
            }
            bool changed = false;
            // The check opens both layers again, which is where a journal left by the stop gets
            // rolled back.
            expectAllOrNothing(after, &changed);
            (changed ? sawAfter : sawBefore) = true;
            // Restoring even when the files equal `before` keeps each stop's run starting from the
            // same bytes.
            writeFiles(before);
            if (!stopped)
                break;
        }
        // Stopped before the journal was gone, the change is taken back; only the last steps keep it.
        EXPECT_TRUE(sawBefore);
        EXPECT_TRUE(sawAfter);
    }
}

TEST_F(ReferenceJournal, AFailedStepIsTakenBackAtOnceAndNamesItsFile)
{
    // Recorded with no fault, to check at the end that a normal create after all the injected
    // failures yields the same files.
    const QList<QByteArray> after = afterWhole(storeOne);
    struct Case
    {
        map::DataSetChange::Step::Kind kind;
        QString file;
        int error;
        QString reason;
    };
    const Case cases[] = {
        {map::DataSetChange::Step::JournalWrite, map::DataSetChange::journalName(), ENOSPC, "the disk is full"},
        {map::DataSetChange::Step::JournalSync, map::DataSetChange::journalName(), EIO, "Input/output error"},
        {map::DataSetChange::Step::FileWrite, "georef.dbf", ENOSPC, "the disk is full"},
        {map::DataSetChange::Step::FileWrite, "upd_georef.shp", EIO, "Input/output error"},
        {map::DataSetChange::Step::FileSync, "upd_georef.dbf", EIO, "Input/output error"},
        {map::DataSetChange::Step::JournalRemove, map::DataSetChange::journalName(), EACCES, "Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The hook is asked before each file-changing step; returning an errno makes that one step
        // fail with it, and 0 lets it proceed.
        map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &step) {
            return step.kind == c.kind && step.file == c.file ? c.error : 0;
        });
        QString message;
        {
            Layers layers;
            message = storeOne(layers);
            // Memory follows the files: the layer in use does not show the record either.
            EXPECT_EQ(layers.georef.dataSet()->liveCount(), Layers().georef.dataSet()->liveCount());
        }
        map::DataSetChange::setFaultHook({});
        // The message has to name the file whose step failed and the system's reason, e.g.
        // "georef.dbf cannot be ..." with "the disk is full" for ENOSPC.
        EXPECT_TRUE(message.contains(c.file + QStringLiteral(" cannot be")) && message.contains(c.reason))
            << message.toStdString();
        EXPECT_EQ(readFiles(), before);
        EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
    }
    // Nothing stays in the way of the next change.
    Layers layers;
    // Succeeding here with the same bytes as the unfaulted run shows no journal, lock or stale
    // state in memory was left behind by any case.
    EXPECT_EQ(storeOne(layers), QString());
    EXPECT_EQ(readFiles(), after);
}

TEST_F(ReferenceJournal, AFailedStepOfADeleteOfTheLastRecordPutsBackEveryByte)
{
    // Here deleting the last record shortens georef.shp, so undoing it has to restore length as
    // well as bytes.
    startWithANewReference();
    const QList<QByteArray> after = afterWhole(deleteLast);
    ASSERT_LT(after[0].size(), before[0].size());
    struct Case
    {
        map::DataSetChange::Step::Kind kind;
        QString file;
        int error;
    };
    const Case cases[] = {
        {map::DataSetChange::Step::FileResize, "upd_georef.shp", EIO},
        {map::DataSetChange::Step::FileSync, "georef.shp", EIO},
        {map::DataSetChange::Step::FileSync, "upd_georef.dbf", EIO},
        {map::DataSetChange::Step::JournalRemove, map::DataSetChange::journalName(), EACCES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &step) {
            return step.kind == c.kind && step.file == c.file ? c.error : 0;
        });
        QString message;
        {
            Layers layers;
            message = deleteLast(layers);
        }
        map::DataSetChange::setFaultHook({});
        // No reason text is checked here, only that the message names the file whose step failed.
        EXPECT_TRUE(message.contains(c.file + QStringLiteral(" cannot be"))) << message.toStdString();
        EXPECT_EQ(readFiles(), before);
        EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
    }
}

TEST_F(ReferenceJournal, AProcessKilledAtEachStepLeavesBothLayersBeforeOrAfter)
{
    // The kill is a real process exit, so unlike AbandonAtStep no destructor or rollback in this
    // process can run.
    startWithANewReference();
    for (const auto &[name, change] : kChanges) {
        SCOPED_TRACE(name);
        const QList<QByteArray> after = afterWhole(change);
        bool sawJournal = false;
        for (int kill = 0;; ++kill) {
            SCOPED_TRACE(kill);
            // A real process ended just before its kill-th file-changing call, with no cleanup of
            // any kind.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // Child: counts every file-changing step and leaves with status 0 just before step
            // number `kill`, with the files as far as they got.
            if (child == 0) {
                int steps = 0;
                map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &) {
                    // `_exit` skips destructors and atexit handlers, so no open data set gets to
                    // close or roll back.
                    if (steps++ == kill)
                        ::_exit(0);
                    return 0;
                });
                Layers layers;
                ::_exit(change(layers).isEmpty() ? 1 : 2);
            }
            // Child statuses: 0 killed at the step, 1 the change ran whole and succeeded, 2 the
            // change failed on its own.
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 2) << "the change failed on its own";
            // The loop ends at the first kill number the change never reaches, which is the round
            // where it ran whole.
            const bool killed = WEXITSTATUS(status) == 0;
            // Checked before expectAllOrNothing, which rolls back and removes the journal; at
            // least one kill must have found one on disk.
            sawJournal = sawJournal || QFile::exists(map::DataSetChange::journalName());
            expectAllOrNothing(after);
            writeFiles(before);
            if (!killed)
                break;
        }
        EXPECT_TRUE(sawJournal);
    }
}

TEST_F(ReferenceJournal, AFileSizeLimitDuringACreateNamesTheFileAndChangesNothing)
{
    // The journal's size is read as it is synced, when it holds everything it will; the limits
    // below are chosen from it.
    qint64 journalSize = 0;
    map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &step) {
        if (step.kind == map::DataSetChange::Step::JournalSync)
            journalSize = QFileInfo(step.file).size();
        return 0;
    });
    const QList<QByteArray> after = afterWhole(storeOne);
    map::DataSetChange::setFaultHook({});
    ASSERT_GT(journalSize, 0);
    // Each limit stops the first file, in writing order (the journal first), that grows past it.
    struct Limit
    {
        qint64 bytes;
        QString file;
    };
    // Each candidate limit is one file's current size; the file expected to fail is the first in
    // writing order (journal, then kFiles order) that has to grow past it.
    std::vector<Limit> limits;
    for (int i = 0; i < kFiles.size(); ++i) {
        const qint64 limit = before[i].size();
        // E.g. with georef.shp at 1000 bytes and a journal of 1200, the journal is written first
        // and passes 1000 bytes first, so it is the one named.
        if (journalSize > limit) {
            limits.push_back({limit, map::DataSetChange::journalName()});
            continue;
        }
        // Otherwise the first file in kFiles order whose new length exceeds the limit is named,
        // which relies on the change writing the files in that order.
        for (int j = 0; j < kFiles.size(); ++j) {
            if (after[j].size() > limit) {
                limits.push_back({limit, kFiles[j]});
                break;
            }
        }
    }
    // At least three distinct limits are needed, so the test covers more than one file being the
    // one that fails.
    ASSERT_GE(limits.size(), 3u);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    for (const Limit &limit : limits) {
        SCOPED_TRACE(limit.file.toStdString());
        // The layers are opened before the limit is lowered, so only the change's own writes are
        // subject to it.
        Layers layers;
        struct rlimit small = original;
        small.rlim_cur = rlim_t(limit.bytes);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString message = storeOne(layers);
        // The limit is restored before any ASSERT can end the test, and before readFiles and
        // writeFiles, which would otherwise fail under it.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
        EXPECT_TRUE(message.contains(limit.file + QStringLiteral(" cannot be written")))
            << message.toStdString();
        EXPECT_EQ(readFiles(), before);
    }
    std::signal(SIGXFSZ, oldHandler);
    expectAllOrNothing(after);
}

TEST_F(ReferenceJournal, ADeleteUnderAFileSizeLimitNamesTheFileAndPutsBackOnlyWhatItWrote)
{
    startWithANewReference();
    const std::pair<const char *, std::function<QString(Layers &)>> deletes[] = {{"delete first", deleteFirst},
                                                                                   {"delete last", deleteLast}};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    for (const auto &[name, change] : deletes) {
        SCOPED_TRACE(name);
        // Below every file's end (the writes past the limit fail, those before it succeed), below
        // its middle, and below the journal itself.
        std::vector<qint64> limits{64};
        // For every file, a limit one byte below its current end and one at half its size, so
        // writes to it fail at different points.
        for (const QByteArray &file : before)
            limits.insert(limits.end(), {file.size() - 1, file.size() / 2});
        for (const qint64 limit : limits) {
            SCOPED_TRACE(limit);
            QString message;
            {
                Layers layers;
                struct rlimit small = original;
                small.rlim_cur = rlim_t(limit);
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
                message = change(layers);
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
            }
            // A limit no write reaches lets the delete succeed; the files are restored and this
            // limit proves nothing more.
            if (message.isEmpty()) {  // nothing it wrote reached the limit
                writeFiles(before);
                continue;
            }
            EXPECT_TRUE(message.contains(QStringLiteral(" cannot be written"))) << message.toStdString();
            // "put back" would mean undoing failed too; a delete must undo its own writes fully
            // even though writes beyond the limit never happened.
            EXPECT_FALSE(message.contains(QStringLiteral("put back"))) << message.toStdString();
            EXPECT_EQ(readFiles(), before);
            EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
        }
    }
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(ReferenceJournal, AFileThatDisagreesWithItsHeaderIsRefusedNeverStretched)
{
    struct Case
    {
        const char *name;
        QString file;
        std::function<void(QByteArray &)> damage;
    };
    const Case cases[] = {
        {"dbf cut short", "georef.dbf", [](QByteArray &b) { b.chop(b.size() / 2); }},
        {"dbf with bytes past its records", "upd_georef.dbf", [](QByteArray &b) { b.append("XY"); }},
        {"shp longer than declared", "upd_georef.shp", [](QByteArray &b) { b.append(QByteArray(8, '\0')); }},
        {"shx longer than declared", "georef.shx", [](QByteArray &b) { b.append(QByteArray(8, '\0')); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The layers are read before the damage, so their in-memory view disagrees with the files
        // and only the change's own checks of the files can notice.
        Layers layers;  // read while sound, as by the running program
        QList<QByteArray> damaged = before;
        // Only the named file is damaged; the rest of the list keeps its `before` bytes.
        c.damage(damaged[int(kFiles.indexOf(c.file))]);
        writeFiles(damaged);
        // The damage must be reported by file name, and no file may be stretched or cut to fit its
        // header.
        const QString message = storeOne(layers);
        EXPECT_TRUE(message.contains(c.file + QStringLiteral(" is damaged"))) << message.toStdString();
        EXPECT_EQ(readFiles(), damaged);
        writeFiles(before);
    }
}

TEST_F(ReferenceJournal, TheUpdateProgramStartsSilentlyOnLayersAKilledChangeLeft)
{
    int writes = 0;
    // The fourth file write is abandoned, so some files already hold new bytes and the journal
    // stays on disk.
    map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &step) {
        return step.kind == map::DataSetChange::Step::FileWrite && ++writes == 4 ? map::DataSetChange::Fault::Abandon : 0;
    });
    {
        Layers layers;
        EXPECT_FALSE(storeOne(layers).isEmpty());
    }
    map::DataSetChange::setFaultHook({});
    ASSERT_TRUE(QFile::exists(map::DataSetChange::journalName()));
    // Proves there is something for the program's start to roll back.
    ASSERT_NE(readFiles(), before);

    ui::RecordingServices services;
    // runGuarded reports whether Main returned without an uncaught error; the start must neither
    // end the program nor show any message.
    EXPECT_TRUE(ui::runGuarded([] { update::Main(); }));
    EXPECT_FALSE(services.end.hasEnded());
    EXPECT_TRUE(services.messages.texts().isEmpty()) << services.messages.texts().join(u'|').toStdString();
    // The program's own georef layer must show the record count of the rolled-back files, not the
    // half-written ones.
    EXPECT_EQ(update::GeorefLayer->dataSet()->liveCount(), Layers().georef.dataSet()->liveCount());
    // The program's state is reset first, so its layers release the files before they are read.
    test::resetUpdateState();
    EXPECT_EQ(readFiles(), before);
    EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
}

TEST_F(ReferenceJournal, TheUpdateProgramSaysOnceThatADamagedJournalIsLeftAndChangesNothing)
{
    // A journal whose checksum does not hold: it names georef.shp as it is and saves nothing.
    QByteArray journal("DATASET-JOURNAL\x01", 16);
    const QByteArray name("georef.shp");
    const auto put = [&](quint64 v, int width) {
        for (int i = 0; i < width; ++i)
            journal.append(char((v >> (8 * i)) & 0xff));
    };
    // One file entry (georef.shp with its current length) and zero regions, so even a checked
    // journal would change nothing.
    put(1, 4);
    put(quint64(name.size()), 4);
    journal.append(name);
    put(quint64(before[0].size()), 8);
    put(0, 4);
    // Eight bytes in place of the checksum that do not match the bytes before them.
    put(0x0123456789abcdefULL, 8);
    {
        QFile file(map::DataSetChange::journalName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(journal), journal.size());
    }

    ui::RecordingServices services;
    EXPECT_TRUE(ui::runGuarded([] { update::Main(); }));
    EXPECT_FALSE(services.end.hasEnded());
    const QStringList messages = services.messages.texts();
    // Exactly one message: the start must say once that the journal is left, why, and what to do
    // with it.
    ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("datasets.journal")) && messages[0].contains(QStringLiteral("checksum"))
                && messages[0].contains(QStringLiteral("move datasets.journal out")))
        << messages[0].toStdString();
    // The layers are read as they are; a reference is refused with the reason.
    EXPECT_EQ(update::GeorefLayer->dataSet()->liveCount(), map::DataSet::open(QStringLiteral("georef.shp"))->liveCount());
    // With the journal still there, every change must be refused and the refusal must name the
    // journal.
    const QString refused = update::storeReference(*update::GeorefLayer, *update::UpdGeorefLayer, square(0, 0, 500),
                                                   QStringLiteral("JOURNALLED_9"), 900009);
    EXPECT_TRUE(refused.contains(QStringLiteral("datasets.journal"))) << refused.toStdString();
    test::resetUpdateState();
    EXPECT_EQ(readFiles(), before);
    {
        QFile file(map::DataSetChange::journalName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), journal);
    }
}

TEST_F(ReferenceJournal, AJournalReachingPastOneRecordOfTheReferenceLayersChangesNothingAndIsSaidOnce)
{
    // Absolute path of the test's folder, which everyFile walks and takeJournalNotice is asked
    // about.
    const QString folder = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("elsewhere")));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    // Each set-up returns whether link() succeeded, so a failed link stops the test instead of
    // testing nothing.
    const auto hardLink = [](const char *from, const char *to) { return ::link(from, to) == 0; };
    ASSERT_TRUE(write(QStringLiteral("elsewhere/target.bin"), QByteArray(300, 'o')));
    QString otherLayer;
    // Takes a .shp outside the two reference layers, so a journal naming it touches a layer no
    // change here may touch.
    for (const QString &name : QDir().entryList({QStringLiteral("*.shp")}, QDir::Files)) {
        if (!name.startsWith(QStringLiteral("georef")) && !name.startsWith(QStringLiteral("upd_georef")))
            otherLayer = name;
    }
    ASSERT_FALSE(otherLayer.isEmpty());
    const QByteArray other = [&] {
        QFile file(otherLayer);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QByteArray &shp = before[0];
    const QByteArray &dbf = before[2];
    // A dBASE header stores its own length little-endian at bytes 8 and 9; the first record starts
    // at that offset.
    const auto headerLength = [](const QByteArray &table) { return quint64(quint8(table[8])) | quint64(quint8(table[9])) << 8; };
    const quint64 dbfHeader = headerLength(dbf);
    // One '*' written at the first record's first byte, the byte dBASE uses as a record's deletion
    // flag, so the region touches a single record.
    QByteArray flagged(1, '*');

    struct Case
    {
        const char *name;
        std::function<bool()> setUp;
        QByteArray journal;
        QString reason;
    };
    // Each case pairs a journal that would change more than one record of the reference layers, or
    // a file it must not touch, with the reason the notice has to name.
    const Case cases[] = {
        {"a hard link out of the folder", [&] { return hardLink("elsewhere/target.bin", "evil.shp"); },
         journalOf({{"evil.shp", 100}}, {{0, 0, QByteArray(100, 'X')}}), QStringLiteral("\"evil.shp\"")},
        {"a reference layer's file linked from elsewhere",
         [&] { return hardLink("upd_georef.dbf", "elsewhere/upd_georef.dbf"); },
         journalOf({{"upd_georef.dbf", quint64(before[5].size())}}, {{0, headerLength(before[5]), flagged}}),
         QStringLiteral("other links")},
        {"another layer of the folder", [] { return true; },
         journalOf({{QFile::encodeName(otherLayer), 100}}, {{0, 0, headerDeclaring(other, 100)}}),
         QStringLiteral("no change here touches")},
        {"georef.shp grown by 8 MiB", [] { return true; },
         journalOf({{"georef.shp", quint64(shp.size()) + (8u << 20)}},
                   {{0, 0, headerDeclaring(shp, quint64(shp.size()) + (8u << 20))},
                    {0, quint64(shp.size()), QByteArray(8 << 20, 'g')}}),
         QStringLiteral("more than one record")},
        {"georef.shp cut to its header", [] { return true; },
         journalOf({{"georef.shp", 100}}, {{0, 0, headerDeclaring(shp, 100)}}), QStringLiteral("more than one record")},
        {"every record of georef.dbf", [] { return true; },
         journalOf({{"georef.dbf", quint64(dbf.size())}}, {{0, dbfHeader, QByteArray(dbf.size() - qsizetype(dbfHeader) - 1, 'Z')}}),
         QStringLiteral("more than one record")},
        {"a journal linked from elsewhere",
         [&] { return hardLink(QFile::encodeName(map::DataSetChange::journalName()).constData(), "elsewhere/journal"); },
         journalOf({{"georef.dbf", quint64(dbf.size())}}, {{0, dbfHeader, flagged}}), QStringLiteral("other links")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The journal is written before the set-up, so the "journal linked from elsewhere" case
        // can hard-link it.
        ASSERT_TRUE(write(map::DataSetChange::journalName(), c.journal));
        ASSERT_TRUE(c.setUp());
        // Snapshot of every file, links included, taken after set-up, so anything the opening or
        // refused change wrote would show up.
        const std::map<QString, QByteArray> found = everyFile(folder);
        {
            Layers layers;  // read as they are
            EXPECT_GT(layers.georef.dataSet()->liveCount(), 0);
            const QString refused = storeOne(layers);
            EXPECT_TRUE(refused.contains(QStringLiteral("datasets.journal"))) << refused.toStdString();
        }
        // The notice is handed out once per folder: the first take returns it, the next returns
        // empty.
        const QString notice = map::DataSetChange::takeJournalNotice(folder);
        EXPECT_TRUE(notice.startsWith(QStringLiteral("datasets.journal in")) && notice.contains(c.reason))
            << notice.toStdString();
        EXPECT_EQ(map::DataSetChange::takeJournalNotice(folder), QString());
        EXPECT_TRUE(everyFile(folder) == found) << "a file changed";
        EXPECT_TRUE(QFile::exists(map::DataSetChange::journalName()));
        // Removes whatever the case made; unlinking a path that does not exist just fails and is
        // ignored.
        for (const char *made : {"datasets.journal", "evil.shp", "elsewhere/upd_georef.dbf", "elsewhere/journal"})
            ::unlink(made);
    }
    EXPECT_EQ(readFiles(), before);
}

TEST_F(ReferenceJournal, BesideAJournalNobodyMayTakeBackTheUpdateProgramStartsWithOneMessageAndChangesNothing)
{
    // A create killed at each step that leaves its journal, then no lock to be had: the lock file's
    // name taken by a folder.
    int left = 0;
    // Each round abandons a create at a later step; the loop ends with the round in which the
    // create runs whole.
    for (int kill = 0;; ++kill) {
        SCOPED_TRACE(kill);
        bool stopped = false;
        {
            const test::AbandonAtStep abandon(kill);
            Layers layers;
            storeOne(layers);
            stopped = abandon.stopped();
        }
        if (!stopped)
            break;
        // Stops that left no journal have nothing for the lock case to test; the files are
        // restored and the next step tried.
        if (!QFile::exists(map::DataSetChange::journalName())) {
            writeFiles(before);
            continue;
        }
        ++left;
        // A lock file is removed first, so a folder can take its name and no lock can be had.
        QFile::remove(QStringLiteral("datasets.lock"));
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("datasets.lock")));
        // The half-written files are kept to show the blocked start left them as it found them.
        const QList<QByteArray> halfWay = readFiles();

        {
            ui::RecordingServices services;
            EXPECT_TRUE(ui::runGuarded([] { update::Main(); }));
            EXPECT_FALSE(services.end.hasEnded());
            const QStringList messages = services.messages.texts();
            ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("datasets.journal in"))
                        && messages[0].contains(QStringLiteral("lock")))
                << messages[0].toStdString();
            // The layers must still be loaded, read as they are, so the program runs with the
            // journal unresolved.
            ASSERT_TRUE(update::GeorefLayer && update::UpdGeorefLayer);
            const QString refused = update::storeReference(*update::GeorefLayer, *update::UpdGeorefLayer,
                                                           square(0, 0, 500), QStringLiteral("JOURNALLED_7"), 900007);
            EXPECT_FALSE(refused.isEmpty());
            test::resetUpdateState();
        }
        // Without the lock the journal could not be rolled back, so the files stay half-written
        // and the journal stays too.
        EXPECT_EQ(readFiles(), halfWay);
        EXPECT_TRUE(QFile::exists(map::DataSetChange::journalName()));

        // Once the folder can be locked again, the next start takes the change back, silently.
        ASSERT_TRUE(QDir().rmdir(QStringLiteral("datasets.lock")));
        {
            // With the lock free again, the same start rolls back silently: no message, the files
            // as `before`, the journal gone.
            ui::RecordingServices again;
            EXPECT_TRUE(ui::runGuarded([] { update::Main(); }));
            EXPECT_TRUE(again.messages.texts().isEmpty()) << again.messages.texts().join(u'|').toStdString();
            test::resetUpdateState();
        }
        EXPECT_EQ(readFiles(), before);
        EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
        writeFiles(before);
    }
    EXPECT_GT(left, 3);
}

TEST_F(ReferenceJournal, AFailedResizeOfEachFileACreateLengthensOrADeleteShortensPutsBackEveryByte)
{
    startWithANewReference();
    // Only the create and "delete last" are tried, the changes whose files change length.
    for (const auto &[name, change] : {kChanges[0], kChanges[2]}) {
        SCOPED_TRACE(name);
        std::vector<QString> resized;
        // A first unfaulted run lists which files the change resizes; each gets failures of its
        // own below.
        map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &step) {
            if (step.kind == map::DataSetChange::Step::FileResize)
                resized.push_back(step.file);
            return 0;
        });
        const QList<QByteArray> after = afterWhole(change);
        map::DataSetChange::setFaultHook({});
        ASSERT_FALSE(resized.empty());
        // The resize fails; then, where the change made the file longer, putting its old length
        // back fails once too: the journal is left, and the next opening (the change's own reading
        // of its data sets again) cuts the file back.
        for (const QString &file : resized) {
            for (const bool putBackFails : {false, true}) {
                for (const int error : {EIO, ENOSPC}) {
                    SCOPED_TRACE(file.toStdString() + " " + std::to_string(error) + (putBackFails ? " twice" : ""));
                    bool putBack = false;
                    // Faults touch only `file`: its resize fails with `error`, and where its old
                    // length is put back that can fail once with EIO.
                    map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &step) {
                        if (step.file != file)
                            return 0;
                        if (step.kind == map::DataSetChange::Step::PutBackResize) {
                            putBack = true;
                            return putBackFails ? EIO : 0;
                        }
                        return step.kind == map::DataSetChange::Step::FileResize ? error : 0;
                    });
                    QString message;
                    {
                        Layers layers;
                        message = change(layers);
                    }
                    map::DataSetChange::setFaultHook({});
                    EXPECT_TRUE(message.contains(file + QStringLiteral(" cannot be written"))) << message.toStdString();
                    // Only the create lengthens files, so only it has a length to put back after
                    // its resize fails.
                    EXPECT_EQ(putBack, name == std::string("create")) << "a lengthened file is cut back";
                    // When the put-back also fails, the message must say so and the journal
                    // remains, so opening again here rolls the change back.
                    if (putBack && putBackFails) {
                        EXPECT_TRUE(message.contains(file + QStringLiteral(" cannot be put back"))) << message.toStdString();
                        Layers again;  // the next opening takes the change back, if the change's own did not
                    }
                    EXPECT_EQ(readFiles(), before);
                    EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
                }
            }
        }
        // Nothing stays in the way of the change.
        EXPECT_EQ(afterWhole(change), after);
    }
}

TEST_F(ReferenceJournal, TheCataloguesReadingOfTheReferenceTableTakesBackAKilledChangeFirst)
{
    const auto countRows = [] {
        // Opens the folder as a dBASE database through the engine, not through a data set, so the
        // count is taken from the table files.
        auto folder = engine::DBEngine::OpenDatabase(QStringLiteral("."), false, false, QStringLiteral("dBASE IV;"));
        auto rows = folder->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM georef"));
        return rows->Fields(0).Value().toLongLong();
    };
    const qint64 count = countRows();
    // Killed once both .dbf files hold the new record, before the journal is gone.
    map::DataSetChange::setFaultHook([](const map::DataSetChange::Step &step) {
        // Abandoned at the journal's removal, after every file already holds the change.
        return step.kind == map::DataSetChange::Step::JournalRemove ? map::DataSetChange::Fault::Abandon : 0;
    });
    {
        Layers layers;
        EXPECT_FALSE(storeOne(layers).isEmpty());
    }
    map::DataSetChange::setFaultHook({});
    ASSERT_TRUE(QFile::exists(map::DataSetChange::journalName()));
    ASSERT_NE(readFiles(), before);

    // Read by the engine before any data set is opened: it sees the table as before the change.
    EXPECT_EQ(countRows(), count);
    // The engine's read must have rolled back the change itself, not merely counted as if it had.
    EXPECT_FALSE(QFile::exists(map::DataSetChange::journalName()));
    EXPECT_EQ(readFiles(), before);
}
