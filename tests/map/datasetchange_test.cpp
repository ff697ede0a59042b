// The data sets' journal and lock seen from outside: a data set being changed is not read half-way,
// a journal left behind is honoured only when it is whole and sound, and one that is not changes
// nothing, inside the folder or out of it, and is said once.

#include "fixtures.h"

#include "platform/data/folderlock.h"
#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/maperror.h"
#include "tests/common/testdir.h"

#include <shapefil.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvis::map;
using korvis::data::FolderLock;
using korvis::test::ScopedTestDir;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and every byte is written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// A journal as the format has it, built here independently of the program's writer.
struct JournalBuilder
{
    // One saved piece of a file: file indexes into files, and bytes are what a rollback puts back
    // at offset.
    struct Region
    {
        quint32 file;
        quint64 offset;
        QByteArray bytes;
    };
    // Each entry is a file name relative to the folder and the length the file is to have.
    std::vector<std::pair<QByteArray, quint64>> files;
    std::vector<Region> regions;

    // Appends v as width bytes, lowest byte first; for example put(out, 0x0102, 4) appends 02 01
    // 00 00.
    static void put(QByteArray &out, quint64 v, int width)
    {
        for (int i = 0; i < width; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    }
    // Layout: the 16-byte magic, the file count in 4 bytes, then per file the name length (4), the
    // name and its length (8); then the region count (4) and per region the file index (4), offset
    // (8), size (4) and bytes; then an 8-byte checksum.
    QByteArray bytes() const
    {
        QByteArray out("DATASET-JOURNAL\x01", 16);
        put(out, files.size(), 4);
        for (const auto &[name, length] : files) {
            put(out, quint64(name.size()), 4);
            out.append(name);
            put(out, length, 8);
        }
        put(out, regions.size(), 4);
        for (const Region &region : regions) {
            put(out, region.file, 4);
            put(out, region.offset, 8);
            put(out, quint64(region.bytes.size()), 4);
            out.append(region.bytes);
        }
        // A 64-bit FNV-1a hash of every byte written so far, the checksum itself excluded: each
        // byte is xored in, then multiplied by the prime, so changing any byte, the checksum
        // included, makes the two disagree.
        quint64 h = 1469598103934665603ULL;
        for (const char c : out) {
            h ^= quint8(c);
            h *= 1099511628211ULL;
        }
        put(out, h, 8);
        return out;
    }
};

// Each test gets its own folder holding parcels, a one-record polygon set with one text field.
struct DataSetChangeTest : ::testing::Test
{
    ScopedTestDir dir;
    QString folder;
    void SetUp() override
    {
        folder = QString::fromStdString(dir.path().string());
        test::writeFixture(folder, QStringLiteral("parcels"), SHPT_POLYGON, {{QStringLiteral("name"), 'C', 12}},
                           {{{test::square(0, 0, 10)}, {QStringLiteral("FIRST")}}});
    }
    QString path(const char *name) const { return folder + QLatin1Char('/') + QLatin1String(name); }
    QByteArray bytesOf(const char *name) const { return readBytes(path(name)); }
    // The wait time and both fault hooks are set through static calls, so they are put back here
    // to keep one test's settings out of the next.
    ~DataSetChangeTest() override
    {
        DataSetChange::setLockWaitMs(10000);
        DataSetChange::setFaultHook({});
        FolderLock::setFaultHook({});
    }
};

/// Adds a feature to the data set through a change; the change's message, or empty.
QString addOne(const std::shared_ptr<DataSet> &data)
{
    // The change is taken over the data set before the edit and committed after it; a MapError
    // from taking it, editing or committing becomes the returned message.
    try {
        DataSetChange change({data});
        data->addFeature(Shape(Polygon({test::square(20, 0, 5)})), {{0, QStringLiteral("SECOND")}});
        change.commit();
        return {};
    } catch (const MapError &error) {
        return error.message();
    }
}

} // namespace

TEST_F(DataSetChangeTest, AReaderOfThisProgramWaitsForAChangeUnderWayAndThenSeesAllOfIt)
{
    auto data = DataSet::open(path("parcels.shp"));
    DataSetChange::setLockWaitMs(50);  // never reached: a thread of this program is no other program
    std::future<int> seen;
    {
        // The change stays open while the reader below starts, and ends when the scope closes.
        DataSetChange change({data});
        data->addFeature(Shape(Polygon({test::square(20, 0, 5)})), {{0, QStringLiteral("SECOND")}});
        // A second thread opens the same files while the added record is not yet committed.
        seen = std::async(std::launch::async, [&] { return DataSet::open(path("parcels.shp"))->liveCount(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // After 200 ms the reader must still be waiting rather than have returned the one-record
        // files.
        EXPECT_EQ(seen.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        change.commit();
    }
    // Once the change is committed, the reader sees both records.
    EXPECT_EQ(seen.get(), 2);
}

TEST_F(DataSetChangeTest, AnotherProgramsChangeKeepsAReaderOutAfterTheWait)
{
    // ready carries the child's lock result to the parent; done tells the child to let go.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    // A forked process holds the lock, so it is another program's lock rather than this program's
    // thread.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes the folder's exclusive lock, waiting up to 1000 ms, reports whether it
        // got it, then holds it until the parent writes to done.
        const FolderLock lock(folder, FolderLock::Mode::Exclusive, 1000);
        const char held = lock.held() ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char end = 0;
        (void)!::read(done[0], &end, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    // A 50 ms wait makes the refused opening come quickly.
    DataSetChange::setLockWaitMs(50);
    QString refused;
    try {
        DataSet::open(path("parcels.shp"));
    } catch (const MapError &error) {
        refused = error.message();
    }
    EXPECT_TRUE(refused.contains(QStringLiteral("being changed or read by another program"))) << refused.toStdString();
    (void)!::write(done[1], "x", 1);
    int status = 0;
    // Once the child has exited its lock is gone, so the opening below succeeds and sees the one
    // record.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->liveCount(), 1);
}

TEST_F(DataSetChangeTest, AJournalCutShortIsDroppedAndADamagedOneIsLeftAndSaidOnce)
{
    // Kept to show that neither journal below changes the .shp.
    const QByteArray shp = bytesOf("parcels.shp");
    // Cut short: the change never touched a data file, so the files are kept as they are.
    ASSERT_TRUE(writeBytes(path("datasets.journal"), QByteArray("DATASET-JOURNAL\x01\x01\x00", 18)));
    // The 18-byte journal is the magic and two bytes more, no whole journal; opening removes it,
    // keeps the files and says nothing.
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->liveCount(), 1);
    EXPECT_FALSE(QFile::exists(path("datasets.journal")));
    EXPECT_EQ(bytesOf("parcels.shp"), shp);
    EXPECT_EQ(DataSetChange::takeJournalNotice(folder), QString());

    // Whole but damaged (one byte of a saved region changed): read as is, refused to a change.
    auto data = DataSet::open(path("parcels.shp"));
    int steps = 0;
    DataSetChange::setFaultHook([&](const DataSetChange::Step &) {
        return ++steps == 3 ? DataSetChange::Fault::Abandon : 0;  // after the journal is flushed
    });
    // The abandoned change reports an error and leaves its journal on disk.
    EXPECT_FALSE(addOne(data).isEmpty());
    DataSetChange::setFaultHook({});
    QByteArray journal = bytesOf("datasets.journal");
    // The journal left behind is more than 60 bytes long.
    ASSERT_GT(journal.size(), 60);
    journal[journal.size() - 1] = char(journal[journal.size() - 1] ^ 0x5a);  // its checksum
    ASSERT_TRUE(writeBytes(path("datasets.journal"), journal));

    // Many readers at once, as a program opening its layers on several threads.
    std::vector<std::future<int>> readers;
    for (int i = 0; i < 8; ++i)
        readers.push_back(std::async(std::launch::async, [&] { return DataSet::open(path("parcels.shp"))->liveCount(); }));
    for (auto &reader : readers)
        EXPECT_EQ(reader.get(), 1);
    // Eight readers met the journal, yet its notice is taken once and the next take is empty.
    const QString notice = DataSetChange::takeJournalNotice(folder);
    EXPECT_TRUE(notice.contains(QStringLiteral("datasets.journal in")) && notice.contains(QStringLiteral("checksum")))
        << notice.toStdString();
    EXPECT_EQ(DataSetChange::takeJournalNotice(folder), QString());
    // A change is refused while the damaged journal is there, and both the journal and the .shp
    // stay byte for byte as they were.
    const QString refused = addOne(DataSet::open(path("parcels.shp")));
    EXPECT_TRUE(refused.contains(QStringLiteral("datasets.journal in"))) << refused.toStdString();
    EXPECT_EQ(bytesOf("datasets.journal"), journal);
    EXPECT_EQ(bytesOf("parcels.shp"), shp);
}

TEST_F(DataSetChangeTest, AHostileJournalChangesNothingAnywhereAndIsSaidOnce)
{
    // The data sets in a folder of their own; beside the folder, files a journal must never reach.
    const QString data = path("data");
    // The data sets live in a subfolder so that outside.shp, in the folder above it, is out of
    // their folder.
    ASSERT_TRUE(QDir().mkpath(data));
    test::writeFixture(data, QStringLiteral("parcels"), SHPT_POLYGON, {{QStringLiteral("name"), 'C', 12}},
                       {{{test::square(0, 0, 10)}, {QStringLiteral("FIRST")}},
                        {{test::square(20, 0, 10)}, {QStringLiteral("SECOND")}}});
    const QString outside = path("outside.shp");
    ASSERT_TRUE(writeBytes(outside, QByteArray(4000, 'o')));
    ASSERT_TRUE(writeBytes(data + QStringLiteral("/notes.txt"), QByteArray("a note beside the layers\n")));
    // link.shp is a symbolic link to the outside file, with plain .shx and .dbf beside it so it
    // looks like a data set.
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/link.shp")));
    for (const char *sibling : {"link.shx", "link.dbf"})
        ASSERT_TRUE(writeBytes(data + QLatin1Char('/') + QLatin1String(sibling), QByteArray(200, 's')));

    // Every file that must never change; entries 2 and 3 are parcels.shp and parcels.shx, whose
    // sizes the builders below use.
    const QStringList watched{outside, data + QStringLiteral("/notes.txt"), data + QStringLiteral("/parcels.shp"),
                              data + QStringLiteral("/parcels.shx"), data + QStringLiteral("/parcels.dbf"),
                              data + QStringLiteral("/link.shx"), data + QStringLiteral("/link.dbf")};
    QList<QByteArray> original;
    for (const QString &file : watched)
        original << readBytes(file);
    const quint64 shpSize = quint64(original[2].size());
    const quint64 shxSize = quint64(original[3].size());
    const QString journalPath = data + QStringLiteral("/datasets.journal");

    using Setup = std::function<bool()>;
    // The builder is copied into the setup, so each case writes the journal its own builder makes.
    const auto journalOf = [&](const JournalBuilder &builder) -> Setup {
        return [&, builder] { return writeBytes(journalPath, builder.bytes()); };
    };
    struct Case
    {
        const char *name;
        Setup setup;
        QString reason;
    };
    // Each builder lists its files, then its regions: here link.shp of 4000 bytes, with one region
    // putting 4000 bytes at its start.
    JournalBuilder symlinkOut{{{"link.shp", 4000}}, {{0, 0, QByteArray(4000, 'X')}}};
    JournalBuilder outOfFolder{{{"../outside.shp", 4000}}, {{0, 0, QByteArray(100, 'X')}}};
    JournalBuilder otherFile{{{"notes.txt", 5}}, {}};
    JournalBuilder huge{{{"parcels.shp", quint64(1) << 40}}, {}};
    JournalBuilder twice{{{"parcels.shp", shpSize}, {"parcels.shp", 1000}}, {}};
    // An offset of 2^63 - 1 plus 16 bytes lies beyond any signed 64-bit file offset.
    JournalBuilder overflowing{{{"parcels.shp", shpSize}}, {{0, (quint64(1) << 63) - 1, QByteArray(16, 'X')}}};
    // The length is 64 bytes more than the file, but the only region covers its first 100 bytes.
    JournalBuilder stretching{{{"parcels.shp", shpSize + 64}}, {{0, 0, original[2].left(100)}}};
    // A .shx 8 bytes shorter than it is, a length its header does not state.
    JournalBuilder shortening{{{"parcels.shx", shxSize - 8}}, {}};
    // 40000 entries that all name parcels.dbf, expected to be refused as a name given twice.
    JournalBuilder manyNames;
    for (int i = 0; i < 40000; ++i)
        manyNames.files.push_back({"parcels.dbf", 100});
    // Each setup puts one bad thing at the journal's path; reason is a text the notice must
    // contain.
    const Case cases[] = {
        {"a link out of the folder", journalOf(symlinkOut), QStringLiteral("which is a link")},
        {"a path out of the folder", journalOf(outOfFolder), QStringLiteral("no file of the folder")},
        {"another file", journalOf(otherFile), QStringLiteral("no data set's .shp, .shx or .dbf")},
        {"a huge length", journalOf(huge), QStringLiteral("more than the file")},
        {"a file named twice", journalOf(twice), QStringLiteral("twice")},
        {"an offset near 2^63", journalOf(overflowing), QStringLiteral("outside its")},
        {"a length without the bytes", journalOf(stretching), QStringLiteral("holds no bytes for it")},
        {"a length the header denies", journalOf(shortening), QStringLiteral("its header does not declare")},
        {"40000 names", journalOf(manyNames), QStringLiteral("twice")},
        {"a link to /dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), journalPath); },
         QStringLiteral("is a link")},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(journalPath).constData(), 0600) == 0; },
         QStringLiteral("not a regular file")},
        {"a sparse 3 GB file",
         [&] {
             // Only the magic is written; resize makes the file 3 GB long without writing that
             // data, so it must be refused by its length.
             QFile file(journalPath);
             return file.open(QIODevice::WriteOnly) && file.write("DATASET-JOURNAL\x01", 16) == 16
                    && file.resize(qint64(3) << 30);
         },
         QStringLiteral("bytes long, more than")},
        {"no journal at all", [&] { return writeBytes(journalPath, QByteArray(64, 'j')); }, QStringLiteral("no journal")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.setup());
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::future<QString>> readers;
        // Four readers at once; each must read both records untouched, never an error.
        for (int i = 0; i < 4; ++i) {
            readers.push_back(std::async(std::launch::async, [&] {
                try {
                    return QString::number(DataSet::open(data + QStringLiteral("/parcels.shp"))->liveCount());
                } catch (const MapError &error) {
                    return error.message();
                }
            }));
        }
        for (auto &reader : readers)
            EXPECT_EQ(reader.get(), QStringLiteral("2"));
        // Under five seconds for all readers, so neither the 3 GB file nor the FIFO holds an
        // opening up.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        // The notice starts with the journal's name, gives the case's reason and says what to do,
        // and is given once.
        const QString notice = DataSetChange::takeJournalNotice(data);
        EXPECT_TRUE(notice.startsWith(QStringLiteral("datasets.journal in")) && notice.contains(c.reason)
                    && notice.contains(QStringLiteral("move datasets.journal out of the folder")))
            << notice.toStdString();
        EXPECT_EQ(DataSetChange::takeJournalNotice(data), QString());
        const QString refused = addOne(DataSet::open(data + QStringLiteral("/parcels.shp")));
        EXPECT_TRUE(refused.contains(QStringLiteral("datasets.journal in"))) << refused.toStdString();
        // No watched file has changed.
        for (int i = 0; i < watched.size(); ++i)
            EXPECT_EQ(readBytes(watched[i]), original[i]) << watched[i].toStdString();
        struct stat status {};
        // lstat, so a link or FIFO at the journal's path is seen itself; the test removes it
        // before the next case.
        EXPECT_EQ(::lstat(QFile::encodeName(journalPath).constData(), &status), 0) << "the journal is left";
        ASSERT_EQ(::unlink(QFile::encodeName(journalPath).constData()), 0);
    }
    // Once the journal is gone, the data sets change again.
    EXPECT_EQ(addOne(DataSet::open(data + QStringLiteral("/parcels.shp"))), QString());
}

TEST_F(DataSetChangeTest, ASoundJournalOfManyRegionsIsRolledBackAtOnceAndOneOfMoreThanARecordIsRefused)
{
    // A journal of 50,000 regions over a table of 8000 records, every other byte of it saved as it
    // is: more than one change of one record moves, refused at once.
    QList<test::FixtureRecord> features;
    // 8000 records, each a one-unit square with a name.
    for (int i = 0; i < 8000; ++i)
        features.append({{test::square(i, 0, 1)}, {QStringLiteral("N%1").arg(i)}});
    test::writeFixture(folder, QStringLiteral("parcels"), SHPT_POLYGON, {{QStringLiteral("name"), 'C', 12}}, features);
    QByteArray dbf = bytesOf("parcels.dbf");
    // The journal states the .dbf at its present size, so only its regions matter.
    JournalBuilder many{{{"parcels.dbf", quint64(dbf.size())}}, {}};
    // One region for every even offset, each holding the byte that is already there.
    for (qsizetype at = 0; at < dbf.size(); at += 2)
        many.regions.push_back({0, quint64(at), dbf.mid(at, 1)});
    ASSERT_GT(many.regions.size(), 50000u);
    ASSERT_TRUE(writeBytes(path("datasets.journal"), many.bytes()));
    auto started = std::chrono::steady_clock::now();
    // The data set is read as it is within five seconds, all 8000 records live.
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->liveCount(), 8000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(DataSetChange::takeJournalNotice(folder).contains(QStringLiteral("more than one record")));
    EXPECT_EQ(bytesOf("parcels.dbf"), dbf);
    // The refused journal is left in place, so the test removes it before the next part.
    ASSERT_TRUE(QFile::remove(path("datasets.journal")));

    // A record of 10,000 bytes, every other byte of it saved as it is, one region each: a journal
    // of 5,000 regions whose rollback changes nothing.
    QList<test::FixtureField> fields;
    QStringList values;
    // 40 text fields of 250 bytes give records of 1 + 40 * 250 = 10001 bytes.
    for (int i = 0; i < 40; ++i) {
        fields.append({QStringLiteral("f%1").arg(i), 'C', 250});
        values << QStringLiteral("V%1").arg(i);
    }
    QList<test::FixtureRecord> wide;
    for (int i = 0; i < 2; ++i) {
        QList<QVariant> row;
        for (const QString &value : values)
            row << value;
        wide.append({{test::square(i, 0, 1)}, row});
    }
    test::writeFixture(folder, QStringLiteral("parcels"), SHPT_POLYGON, fields, wide);
    dbf = bytesOf("parcels.dbf");
    // The record length from the .dbf header, bytes 10 and 11, lowest first.
    const qsizetype record = qsizetype(quint8(dbf[10])) | qsizetype(quint8(dbf[11])) << 8;
    ASSERT_EQ(record, 10001);
    JournalBuilder one{{{"parcels.dbf", quint64(dbf.size())}}, {}};
    // The regions run from the last record's first byte, record + 1 bytes before the end, to the
    // end of the file, every other byte.
    for (qsizetype at = dbf.size() - 1 - record; at < dbf.size(); at += 2)
        one.regions.push_back({0, quint64(at), dbf.mid(at, 1)});
    ASSERT_TRUE(writeBytes(path("datasets.journal"), one.bytes()));
    started = std::chrono::steady_clock::now();
    // Regions within one record are rolled back: the journal is removed, the .dbf is unchanged,
    // and nothing is said.
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->liveCount(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(QFile::exists(path("datasets.journal")));
    EXPECT_EQ(bytesOf("parcels.dbf"), dbf);
    EXPECT_EQ(DataSetChange::takeJournalNotice(folder), QString());
}

TEST_F(DataSetChangeTest, AFolderThatCannotBeLockedIsNeverChangedNorRolledBack)
{
    const QByteArray shp = bytesOf("parcels.shp");
    auto data = DataSet::open(path("parcels.shp"));
    // As on a share where the lock fails with EBADF: the change is refused, saying why.
    FolderLock::setFaultHook([](FolderLock::Mode mode) { return mode == FolderLock::Mode::Exclusive ? EBADF : 0; });
    // The change is refused with the reason, the lock's error text included.
    const QString refused = addOne(data);
    EXPECT_TRUE(refused.contains(QStringLiteral("cannot be locked")) && refused.contains(QStringLiteral("Bad file descriptor")))
        << refused.toStdString();
    // Nothing is written and no journal is left.
    EXPECT_EQ(bytesOf("parcels.shp"), shp);
    EXPECT_FALSE(QFile::exists(path("datasets.journal")));

    // A journal a killed change left is not rolled back without the lock: read as is, said once.
    FolderLock::setFaultHook({});
    int steps = 0;
    // The first FileSync step abandons the change, leaving a journal behind a .shp that has
    // already been written.
    DataSetChange::setFaultHook([&](const DataSetChange::Step &step) {
        return step.kind == DataSetChange::Step::FileSync && ++steps == 1 ? DataSetChange::Fault::Abandon : 0;
    });
    EXPECT_FALSE(addOne(data).isEmpty());
    DataSetChange::setFaultHook({});
    const QByteArray halfWay = bytesOf("parcels.shp");
    ASSERT_NE(halfWay, shp);
    // Now every lock fails, shared or exclusive, so the journal cannot be rolled back.
    FolderLock::setFaultHook([](FolderLock::Mode) { return EBADF; });
    // Read as it is, with the added feature still in it.
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->featureCount(), 2);
    const QString notice = DataSetChange::takeJournalNotice(folder);
    EXPECT_TRUE(notice.contains(QStringLiteral("not taken back without the folder's lock"))) << notice.toStdString();
    EXPECT_EQ(bytesOf("parcels.shp"), halfWay);
    EXPECT_TRUE(QFile::exists(path("datasets.journal")));

    // With the lock back, the next opening rolls it back.
    FolderLock::setFaultHook({});
    // The lock works again, so this opening rolls the journal back to the one original feature.
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->featureCount(), 1);
    EXPECT_EQ(bytesOf("parcels.shp"), shp);
    EXPECT_FALSE(QFile::exists(path("datasets.journal")));
}

// Another program commits while this one has the data set open: this one's next change is made on
// the files as that program left them, and only an edit of a record it deleted or changed is refused.
TEST_F(DataSetChangeTest, AChangeTakesWhatAnotherProgramCommittedAndRefusesOnlyARecordItDeletedOrChanged)
{
    // Each case starts from one record, FIRST with featureid 1.
    const QList<korvis::test::FixtureField> fields{{QStringLiteral("name"), 'C', 12},
                                                   {QStringLiteral("featureid"), 'N', 9}};
    using Edit = std::function<void(DataSet &)>;
    const Edit append = [](DataSet &data) {
        data.addFeature(Shape(Polygon({test::square(40, 0, 5)})), {{0, QStringLiteral("ADDED")}});
    };
    const Edit deleteFirst = [](DataSet &data) { data.deleteFeature(0); };
    const Edit renameFirst = [](DataSet &data) {
        data.updateFeature(0, std::nullopt, {{0, QStringLiteral("RENAMED")}});
    };
    // Ignores its data set and rewrites the files with no records.
    const Edit rewriteEmpty = [&](DataSet &) {
        test::writeFixture(folder, QStringLiteral("parcels"), SHPT_POLYGON, fields, {});
    };
    // refusal is text the error must contain; when null the edit must be stored, and records and
    // live are the counts then expected.
    struct Case
    {
        const char *what;
        Edit other, mine;
        const char *refusal;  // null: stored
        int records, live;    // in the files afterwards, when stored
    };
    // For example, when the other deletes and this one appends, 2 records remain but only 1 is
    // live.
    const Case cases[] = {
        {"both append", append, append, nullptr, 3, 3},
        {"the other appends, this one renames its record", append, renameFirst, nullptr, 2, 2},
        {"the other deletes, this one appends", deleteFirst, append, nullptr, 2, 1},
        {"both delete one record", deleteFirst, deleteFirst,
         "record 1 of parcels was deleted by another program in the meantime", 0, 0},
        {"the other deletes, this one renames", deleteFirst, renameFirst,
         "record 1 of parcels was deleted by another program", 0, 0},
        {"both rename one record", renameFirst, renameFirst,
         "record 1 of parcels was changed by another program in the meantime", 0, 0},
        {"the other rewrites it without records", rewriteEmpty, append, "parcels was rewritten by another program", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh one-record set for each case.
        test::writeFixture(folder, QStringLiteral("parcels"), SHPT_POLYGON, fields,
                           {{{test::square(0, 0, 10)}, {QStringLiteral("FIRST"), 1}}});
        const auto mine = DataSet::open(path("parcels.shp"));
        ASSERT_EQ(mine->value(0, 0).toString(), QStringLiteral("FIRST"));  // read before the other program acts
        // The other program's edit runs in a forked child, whose exit code is 1 on any exception.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            try {
                c.other(*DataSet::open(path("parcels.shp")));
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The other program's edit must have succeeded before this one's is tried.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The files as the other program left them, compared against after a refusal.
        const QByteArray shp = bytesOf("parcels.shp"), dbf = bytesOf("parcels.dbf");

        QString refused;
        try {
            // This program's edit, made on the data set it read before the other program acted.
            c.mine(*mine);
        } catch (const MapError &error) {
            refused = error.message();
        }
        if (c.refusal) {
            EXPECT_TRUE(refused.contains(QLatin1String(c.refusal))) << refused.toStdString();
            // A refused edit writes nothing over the other program's files.
            EXPECT_EQ(bytesOf("parcels.shp"), shp);
            EXPECT_EQ(bytesOf("parcels.dbf"), dbf);
            continue;
        }
        ASSERT_EQ(refused, QString());
        // Memory and files agree and hold both programs' work, every featureid once.
        const auto files = DataSet::open(path("parcels.shp"));
        ASSERT_EQ(files->featureCount(), c.records);
        EXPECT_EQ(files->liveCount(), c.live);
        ASSERT_EQ(mine->featureCount(), c.records);
        EXPECT_EQ(mine->liveCount(), c.live);
        // After its own change this program's copy no longer counts as changed on disk.
        EXPECT_FALSE(mine->changedOnDisk());
        QSet<qint64> ids;
        // Every live record agrees between memory and files, and its featureid is positive and
        // unique, so ids has as many entries as there are live records.
        for (int index : files->allFeatures()) {
            EXPECT_EQ(mine->valueText(index, 0), files->valueText(index, 0)) << index;
            EXPECT_EQ(mine->featureId(index), files->featureId(index)) << index;
            EXPECT_GT(files->featureId(index), 0) << index;
            ids.insert(files->featureId(index));
        }
        EXPECT_EQ(ids.size(), c.live);
    }
}

TEST_F(DataSetChangeTest, ARollBackThatSucceedsAfterAPassingFailureSaysNothing)
{
    test::writeFixture(folder, QStringLiteral("parcels"), SHPT_POLYGON, {{QStringLiteral("name"), 'C', 12}},
                       {{{test::square(0, 0, 10)}, {QStringLiteral("FIRST")}},
                        {{test::square(20, 0, 10)}, {QStringLiteral("SECOND")}}});
    const QByteArray shp = bytesOf("parcels.shp");
    struct rlimit original {};
    // The original limit is restored by the heal step.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // SIGXFSZ is ignored so a write past the size limit fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct Case
    {
        const char *name;
        std::function<void()> fail, heal;
    };
    // Each case pairs a fault that makes one rollback fail with a step that removes it.
    const Case cases[] = {
        {"the lock not had once",
         [] { FolderLock::setFaultHook([](FolderLock::Mode mode) { return mode == FolderLock::Mode::Exclusive ? EBADF : 0; }); },
         [] { FolderLock::setFaultHook({}); }},
        {"a file-size limit once",
         [&] {
             struct rlimit small = original;
             small.rlim_cur = 0;  // no write of the rollback goes through
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &original); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the last record shortens the .shp; the change is stopped once it is cut.
        DataSetChange::setFaultHook([](const DataSetChange::Step &step) {
            return step.kind == DataSetChange::Step::FileSync ? DataSetChange::Fault::Abandon : 0;
        });
        {
            auto data = DataSet::open(path("parcels.shp"));
            // The hook abandons the change at its first FileSync, so the delete throws.
            EXPECT_THROW(data->deleteFeature(1), MapError);
        }
        DataSetChange::setFaultHook({});
        // The .shp is already cut and a journal is left.
        ASSERT_LT(bytesOf("parcels.shp").size(), shp.size());
        ASSERT_TRUE(QFile::exists(path("datasets.journal")));

        c.fail();
        // The rollback fails, so the data set is read as it is, with both records.
        EXPECT_EQ(DataSet::open(path("parcels.shp"))->featureCount(), 2);  // read as it is
        c.heal();
        // The failed rollback keeps the journal.
        EXPECT_TRUE(QFile::exists(path("datasets.journal")));
        // The same start opens another layer: the journal is taken back now, and nothing is said.
        EXPECT_EQ(DataSet::open(path("parcels.shp"))->liveCount(), 2);
        EXPECT_FALSE(QFile::exists(path("datasets.journal")));
        EXPECT_EQ(bytesOf("parcels.shp"), shp);
        // The rollback succeeded in the end, so the earlier failure is never reported.
        EXPECT_EQ(DataSetChange::takeJournalNotice(folder), QString());
    }
    // Puts back whatever SIGXFSZ handler was in place before the test.
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(DataSetChangeTest, AReadThatFailsInsideAChangeGivesTheSystemsReasonNotAShortFile)
{
    auto data = DataSet::open(path("parcels.shp"));
    QString message;
    {
        // The change is open while the file is cut below.
        DataSetChange change({data});
        // The file cut behind the change's back: what the change reads from disk is no longer there.
        ASSERT_TRUE(QFile::resize(path("parcels.shp"), 50));
        try {
            data->addFeature(Shape(Polygon({test::square(20, 0, 5)})), {{0, QStringLiteral("SECOND")}});
        } catch (const MapError &error) {
            message = error.message();
        }
    }
    // The message gives the system's reason for the failed read, not a complaint about a short
    // file.
    EXPECT_TRUE(message.contains(QStringLiteral("parcels.shp cannot be read: Input/output error"))) << message.toStdString();
}

// A file of the data set that another name links to (a hard link from outside the folder, or a
// symbolic one) is no file of the folder's own: a change refuses it and writes nothing through it.
TEST_F(DataSetChangeTest, AChangeWritesNoFileThatALinkTakesOutOfTheFolder)
{
    // A folder of its own, outside the data set's folder.
    ScopedTestDir outsideDir;
    const QString outside = QString::fromStdString(outsideDir.path().string()) + QStringLiteral("/elsewhere.dbf");
    struct Case
    {
        const char *what;
        const char *file;
        bool symbolic;
        const char *refusal;
    };
    const Case cases[] = {
        {"a hard link to the .dbf", "parcels.dbf", false, "parcels.dbf is not changed: other names link to it"},
        {"a hard link to the .shp", "parcels.shp", false, "parcels.shp is not changed: other names link to it"},
        {"a symbolic link as the .shx", "parcels.shx", true, "parcels.shx is not changed: it is a link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp is run again so every case starts from freshly written files.
        SetUp();
        // The file is moved out of the folder, then linked back under its own name.
        ASSERT_TRUE(QFile::copy(path(c.file), outside));
        QFile::remove(path(c.file));
        if (c.symbolic)
            ASSERT_TRUE(QFile::link(outside, path(c.file)));
        else
            ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(path(c.file)).constData()), 0);
        // The outside file's bytes before the change, which must stay the same.
        const QByteArray before = readBytes(outside);
        QString refused;
        try {
            const auto data = DataSet::open(path("parcels.shp"));
            refused = addOne(data);
        } catch (const MapError &error) {
            refused = error.message();  // a reader may refuse the link first: nothing is written either way
        }
        // A symbolic link only has to be refused somehow; a hard link must get the exact refusal.
        EXPECT_TRUE(c.symbolic ? !refused.isEmpty() : refused.contains(QLatin1String(c.refusal))) << refused.toStdString();
        EXPECT_EQ(readBytes(outside), before);
        EXPECT_FALSE(QFile::exists(path("datasets.journal")));
        // Both names are removed so the next SetUp writes a plain file in this one's place.
        QFile::remove(path(c.file));
        QFile::remove(outside);
    }
}
