// The data sets' journal and lock seen from outside: a data set being changed is not read half-way,
// and a journal left behind is honoured only when it is whole.

#include "fixtures.h"

#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/maperror.h"
#include "tests/common/testdir.h"

#include <shapefil.h>

#include <QFile>

#include <gtest/gtest.h>

#include <future>

using namespace korvis::map;
using korvis::test::ScopedTestDir;

namespace {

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
    QByteArray bytesOf(const char *name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    ~DataSetChangeTest() override { DataSetChange::setLockWaitMs(10000); }
};

} // namespace

TEST_F(DataSetChangeTest, OpeningWaitsForAChangeUnderWayAndThenSeesAllOfIt)
{
    auto data = DataSet::open(path("parcels.shp"));
    DataSetChange::setLockWaitMs(50);
    {
        DataSetChange change({data});
        data->addFeature(Shape(Polygon({test::square(20, 0, 5)})), {{0, QStringLiteral("SECOND")}});
        // Another reader (a thread of its own, as a program's would be) is kept out meanwhile.
        auto refused = std::async(std::launch::async, [&] {
            try {
                DataSet::open(path("parcels.shp"));
                return QString();
            } catch (const MapError &error) {
                return error.message();
            }
        }).get();
        EXPECT_TRUE(refused.contains(QStringLiteral("being changed"))) << refused.toStdString();
        change.commit();
    }
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->liveCount(), 2);
}

TEST_F(DataSetChangeTest, AJournalCutShortIsDroppedAndADamagedOneIsRefused)
{
    const QByteArray shp = bytesOf("parcels.shp");
    // Cut short: the change never touched a data file, so the files are kept as they are.
    {
        QFile journal(path("datasets.journal"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write("DATASET-JOURNAL\x01\x01\x00", 18);
    }
    EXPECT_EQ(DataSet::open(path("parcels.shp"))->liveCount(), 1);
    EXPECT_FALSE(QFile::exists(path("datasets.journal")));
    EXPECT_EQ(bytesOf("parcels.shp"), shp);

    // Whole (its checksum holds) but naming a file outside the folder: nothing is written anywhere.
    auto data = DataSet::open(path("parcels.shp"));
    int steps = 0;
    DataSetChange::setFaultHook([&](const DataSetChange::Step &) {
        return ++steps == 3 ? DataSetChange::Fault::Abandon : 0;  // after the journal is flushed
    });
    EXPECT_THROW(data->addFeature(Shape(Polygon({test::square(20, 0, 5)})), {{0, QStringLiteral("SECOND")}}), MapError);
    DataSetChange::setFaultHook({});
    QByteArray journal = bytesOf("datasets.journal");
    ASSERT_FALSE(journal.isEmpty());
    const QByteArray name("parcels.shp");
    const qsizetype at = journal.indexOf(name);
    ASSERT_GT(at, 0);
    journal.replace(at, name.size(), QByteArray("../rcel.shp"));
    journal.chop(8);
    quint64 h = 1469598103934665603ULL;  // the journal's checksum, made to hold again
    for (char c : journal) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    for (int i = 0; i < 8; ++i)
        journal.append(char((h >> (8 * i)) & 0xff));
    {
        QFile file(path("datasets.journal"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(journal);
    }
    try {
        DataSet::open(path("parcels.shp"));
        ADD_FAILURE() << "a damaged journal was accepted";
    } catch (const MapError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("datasets.journal is damaged"))) << error.message().toStdString();
    }
    EXPECT_EQ(bytesOf("parcels.shp"), shp);
}
