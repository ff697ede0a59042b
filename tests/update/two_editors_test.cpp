// Two update programs storing and deleting references in one basin folder at the same moment: each
// change takes what the other committed while it waited for the folder, so both keep all their work,
// and only a reference the other deleted meanwhile, or an entry name it took, is refused.

#include "tests/common/basincopy.h"
#include "tests/common/testdir.h"

#include "platform/engine/dbengine.h"
#include "platform/map/dataset.h"
#include "platform/map/layer.h"
#include "update/start/general.h"
#include "update/start/updatefiles.h"
#include "update/workspace/spatialrefs.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <shapefil.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using namespace korvis;

namespace {

QList<QByteArray> readFiles()
{
    return test::readReferenceLayerFiles();
}

/// One update program's layers and catalogue, opened in the process that uses them.
struct Program
{
    std::shared_ptr<engine::Database> catalogue = engine::DBEngine::OpenDatabase(update::kCatalogueFile);
    map::MapLayer georef, upd;
    Program()
    {
        georef.setDataSet(map::DataSet::open(QStringLiteral("georef.shp")));
        upd.setDataSet(map::DataSet::open(QStringLiteral("upd_georef.shp")));
    }
    ~Program() { catalogue->Close(); }

    /// Stores a square reference as the input dialog does: its number chosen first (unless given),
    /// from the layers as this program last read them.
    QString store(const QString &link, int place, qint32 *stored = nullptr, std::optional<qint32> unique = {})
    {
        if (!unique)
            unique = update::nextReferenceUnique(georef, upd, *catalogue);
        if (!unique)
            return QStringLiteral("no number");
        const map::Rectangle extent = georef.dataSet()->Extent();
        const double x = extent.Left() + 600 * place, y = extent.Bottom() + extent.Height() / 3;
        const map::Shape square(map::Polygon(
            {QPolygonF({QPointF(x, y), QPointF(x + 500, y), QPointF(x + 500, y + 500), QPointF(x, y + 500), QPointF(x, y)})}));
        return update::storeReference(georef, upd, square, link, *unique, catalogue.get(), stored);
    }
    /// Deletes the reference shown for `link`.
    QString remove(const QString &link) { return remove(georef.SearchExpression(QStringLiteral("link = '%1'").arg(link))); }
    /// Deletes the reference `shown` stands on.
    QString remove(const map::FeatureSetPtr &shown)
    {
        return shown->currentFeatureIndex() < 0 ? QStringLiteral("nothing to delete") : update::deleteReference(shown, upd);
    }
};

/// Runs `work` as another update program, in a child process of its own; true when it succeeded.
bool asAnotherProgram(const std::function<bool(Program &)> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        int code = 2;
        try {
            Program other;
            code = work(other) ? 0 : 1;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Every record of a layer with a link of `links`, deleted ones too (their values stay in the
/// .dbf), read with shapelib alone: link -> (unique, deleted).
QHash<QString, QList<std::pair<qint64, bool>>> recordsOf(const QString &layer, const QSet<QString> &links)
{
    QHash<QString, QList<std::pair<qint64, bool>>> found;
    DBFHandle dbf = DBFOpen(QFile::encodeName(layer + QStringLiteral(".dbf")).constData(), "rb");
    EXPECT_TRUE(dbf) << layer.toStdString();
    if (!dbf)
        return found;
    const int link = DBFGetFieldIndex(dbf, "link"), unique = DBFGetFieldIndex(dbf, "unique");
    for (int record = 0; record < DBFGetRecordCount(dbf); ++record) {
        const QString text = QString::fromUtf8(DBFReadStringAttribute(dbf, record, link));
        if (links.contains(text))
            found[text].append({qint64(DBFReadDoubleAttribute(dbf, record, unique)), DBFIsRecordDeleted(dbf, record) != 0});
    }
    DBFClose(dbf);
    return found;
}

QString linkOf(int program, int round)
{
    return QStringLiteral("P%1 R%2_1").arg(program).arg(round);
}

/// A line from a pipe, without its end; empty at the end of the pipe.
QByteArray readLine(int fd)
{
    QByteArray line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.append(c);
    return line;
}

/// One update program in a child process: at each go it stores its round's reference and deletes
/// the one of the round before (program 1 in the other order, so that one stores while the other
/// deletes), and reports "ok" with the number stored, or the messages.
[[noreturn]] void runEditor(int program, int rounds, int go, int report)
{
    int code = 0;
    try {
        Program editor;
        for (int round = 0; round < rounds; ++round) {
            char byte = 0;
            if (::read(go, &byte, 1) != 1)
                break;
            QStringList messages;
            const auto removePrevious = [&] {
                if (round > 0)
                    messages << editor.remove(linkOf(program, round - 1));
            };
            if (program == 1)
                removePrevious();
            qint32 stored = 0;
            messages << editor.store(linkOf(program, round), program, &stored);
            if (program == 0)
                removePrevious();
            messages.removeAll(QString());
            const QByteArray line =
                (messages.isEmpty() ? "ok " + QByteArray::number(stored) : messages.join(u'|').toUtf8()) + '\n';
            if (::write(report, line.constData(), size_t(line.size())) != line.size())
                code = 1;
        }
    } catch (...) {
        code = 2;
    }
    ::_exit(code);
}

struct TwoEditors : ::testing::Test
{
    test::ScopedTestDir dir;
    void SetUp() override { test::copySampleBasinHere(); }
};

} // namespace

TEST_F(TwoEditors, BothStoreAndDeleteAtOnceRoundAfterRoundAndKeepAllTheirWork)
{
    constexpr int kRounds = 12;
    struct Child
    {
        pid_t pid;
        int go, report;
    };
    std::vector<Child> children;
    for (int program = 0; program < 2; ++program) {
        int go[2], report[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(report), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            ::close(report[0]);
            runEditor(program, kRounds, go[0], report[1]);
        }
        ::close(go[0]);
        ::close(report[1]);
        children.push_back({pid, go[1], report[0]});
    }
    QStringList refusals;
    QList<QList<qint64>> numbers;  // per round, the number each program stored
    for (int round = 0; round < kRounds; ++round) {
        for (const Child &child : children)
            ASSERT_EQ(::write(child.go, "g", 1), 1);
        numbers.append(QList<qint64>());
        for (int program = 0; program < 2; ++program) {
            const QByteArray line = readLine(children[size_t(program)].report);
            if (!line.startsWith("ok "))
                refusals << QStringLiteral("program %1 round %2: %3").arg(program).arg(round).arg(QString::fromUtf8(line));
            numbers.back().append(line.mid(3).toLongLong());
        }
    }
    for (const Child &child : children) {
        ::close(child.go);
        ::close(child.report);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(u'\n').toStdString();

    // Each reference stored once in each layer with the number its program was told, the same in
    // both; the two stored at once never share one (a number deleted before may come again); every
    // one but the last round's deleted from both.
    QSet<QString> links;
    for (int program = 0; program < 2; ++program) {
        for (int round = 0; round < kRounds; ++round)
            links.insert(linkOf(program, round));
    }
    const auto georef = recordsOf(QStringLiteral("georef"), links);
    const auto upd = recordsOf(QStringLiteral("upd_georef"), links);
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_NE(numbers[round][0], numbers[round][1]) << "round " << round;
        for (int program = 0; program < 2; ++program) {
            const QString link = linkOf(program, round);
            SCOPED_TRACE(link.toStdString());
            ASSERT_EQ(georef.value(link).size(), 1);
            ASSERT_EQ(upd.value(link).size(), 1);
            EXPECT_EQ(georef.value(link)[0].first, numbers[round][program]);
            EXPECT_EQ(upd.value(link)[0].first, numbers[round][program]);
            EXPECT_EQ(georef.value(link)[0].second, round < kRounds - 1);
            EXPECT_EQ(upd.value(link)[0].second, round < kRounds - 1);
        }
    }
}

TEST_F(TwoEditors, WhatTheOtherDeletedOrTookMeanwhileIsRefusedOrChosenAnew)
{
    Program mine;
    const map::FeatureSetPtr shown = mine.georef.Records();  // the reference this program shows
    ASSERT_GE(shown->currentFeatureIndex(), 0);
    const QString shownLink = shown->Fields(QStringLiteral("link")).valueText();

    // The other program stores a reference with the number this program chooses now: it is chosen
    // anew, and the other's reference stays.
    const std::optional<qint32> chosen = update::nextReferenceUnique(mine.georef, mine.upd, *mine.catalogue);
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(asAnotherProgram([](Program &other) { return other.store(QStringLiteral("OTHER_1"), 1).isEmpty(); }));
    qint32 stored = 0;
    EXPECT_EQ(mine.store(QStringLiteral("MINE_1"), 2, &stored, chosen), QString());

    // The same entry name, stored by the other meanwhile: refused, nothing written.
    ASSERT_TRUE(asAnotherProgram([](Program &other) { return other.store(QStringLiteral("BOTH_1"), 3).isEmpty(); }));
    QList<QByteArray> before = readFiles();
    EXPECT_EQ(mine.store(QStringLiteral("BOTH_1"), 4),
              QStringLiteral("The spatial reference was not stored: another program has just stored a reference named "
                             "BOTH_1."));
    EXPECT_EQ(readFiles(), before);

    // The reference shown here, deleted by the other meanwhile: the deletion is refused, saying so.
    ASSERT_TRUE(asAnotherProgram([&](Program &other) { return other.remove(shownLink).isEmpty(); }));
    before = readFiles();
    const QString refused = mine.remove(shown);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("The spatial reference was not deleted: record "))
                && refused.endsWith(QStringLiteral(" of georef was deleted by another program in the meantime.")))
        << refused.toStdString();
    EXPECT_EQ(readFiles(), before);

    const QSet<QString> links{shownLink, QStringLiteral("OTHER_1"), QStringLiteral("MINE_1"), QStringLiteral("BOTH_1")};
    const auto georef = recordsOf(QStringLiteral("georef"), links);
    const auto upd = recordsOf(QStringLiteral("upd_georef"), links);
    EXPECT_TRUE(georef.value(shownLink).size() == 1 && georef.value(shownLink)[0].second);
    QSet<qint64> uniques;
    for (const QString &link : {QStringLiteral("OTHER_1"), QStringLiteral("MINE_1"), QStringLiteral("BOTH_1")}) {
        SCOPED_TRACE(link.toStdString());
        ASSERT_EQ(georef.value(link).size(), 1);
        ASSERT_EQ(upd.value(link).size(), 1);
        EXPECT_EQ(georef.value(link)[0].first, upd.value(link)[0].first);
        EXPECT_FALSE(georef.value(link)[0].second);
        EXPECT_FALSE(upd.value(link)[0].second);
        uniques.insert(georef.value(link)[0].first);
    }
    EXPECT_EQ(uniques.size(), 3);
    EXPECT_EQ(georef.value(QStringLiteral("OTHER_1"))[0].first, *chosen);
    EXPECT_EQ(georef.value(QStringLiteral("MINE_1"))[0].first, stored);
}
