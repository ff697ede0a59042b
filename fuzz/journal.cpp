// A journal of changes left in a folder of data sets, from the input: the first byte chooses the
// moment of a real change (deleting the last record of a layer, which shortens its .shp) at which
// the layer's files were left, and (its high bit) whether the checksum at the journal's end is
// made to hold; the rest is the journal (none: the change's own). The folder's journal is then
// rolled back, or refused.
//
// A first byte of 0x60 or more (high bit aside) runs a change instead, deleting the last record or
// (low bit set) adding one, whose steps fail as the rest of the input says: a byte of the form
// 0xfN fails its step with an error number (EIO, ENOSPC, EFBIG, EACCES by the low bits), the steps
// that put back what a failed change wrote included. The change must then take back at once what
// it wrote (or, when putting it back failed too, leave its journal, which then takes it back): the
// layer as before, no journal left; a change that met no failure leaves the layer as after it.
//
// Checked after every input:
// - nothing outside the folder changes (a file beside it, reached through a link in the folder), nor
//   any file in it but the layer's .shp, .shx and .dbf (a text file, the files of the link's data set);
// - the change's own journal puts the layer back byte for byte as it was before the change;
// - any other journal leaves the layer as it was found (refused, or cut short) or as it was before
//   the change; with its checksum made to hold, it may also write the layer, but only as a sound
//   journal could: every file it changes as long as its header declares, and grown by no more than
//   the journal holds (never stretched with zeros).

#include "fuzz/fuzzcommon.h"

#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/maperror.h"
#include "platform/map/shape.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvis;

namespace {

const QStringList kLayerFiles{QStringLiteral("layer.shp"), QStringLiteral("layer.shx"), QStringLiteral("layer.dbf")};

QString folder()
{
    static const QString path = [] {
        const QString made = fuzz::scratchDir() + QStringLiteral("/basin");
        QDir().mkpath(made);
        return made;
    }();
    return path;
}

QString in(const QString &name)
{
    return folder() + QLatin1Char('/') + name;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> layerFiles()
{
    QList<QByteArray> files;
    for (const QString &name : kLayerFiles)
        files << readBytes(in(name));
    return files;
}

void writeLayer(const QList<QByteArray> &files)
{
    for (int i = 0; i < kLayerFiles.size(); ++i)
        fuzz::writeFile(in(kLayerFiles[i]), files[i]);
}

void removeJournal()
{
    ::unlink(QFile::encodeName(in(map::DataSetChange::journalName())).constData());
}

/// Files a journal must never change, with their contents.
struct Bystander
{
    QString path;
    QByteArray bytes;
};

const std::vector<Bystander> &bystanders()
{
    static const std::vector<Bystander> files = [] {
        std::vector<Bystander> made{
            {fuzz::scratchDir() + QStringLiteral("/outside.shp"), QByteArray(300, 'o')},
            {in(QStringLiteral("notes.txt")), QByteArray("a note beside the layers\n")},
            {in(QStringLiteral("link.shx")), QByteArray(120, 'x')},
            {in(QStringLiteral("link.dbf")), QByteArray(40, 'd')},
        };
        for (const Bystander &file : made)
            fuzz::writeFile(file.path, file.bytes);
        QFile::link(made[0].path, in(QStringLiteral("link.shp")));
        return made;
    }();
    return files;
}

void deleteLast()
{
    auto data = map::DataSet::open(in(QStringLiteral("layer.shp")));
    data->deleteFeature(data->featureCount() - 1);
}

void addOne()
{
    auto data = map::DataSet::open(in(QStringLiteral("layer.shp")));
    const QPolygonF ring({QPointF(40, 0), QPointF(40, 9), QPointF(49, 9), QPointF(49, 0), QPointF(40, 0)});
    data->addFeature(map::Shape(map::Polygon(ring)), {{0, 4}});
}

/// The layer at each moment of a delete of its last record, before and after it, and the
/// change's journal.
struct Change
{
    QList<QByteArray> before, after, added;
    std::vector<QList<QByteArray>> moments;
    std::vector<QByteArray> journals;  // the journal each moment left (empty: none)
    QByteArray journal;                // the whole journal
};

const Change &change()
{
    static const Change made = [] {
        Change c;
        {
            auto data = map::DataSet::createEmpty(in(QStringLiteral("layer.shp")), map::ShapeTypePolygon);
            for (int i = 0; i < 3; ++i) {
                const double x = 10.0 * i;
                const QPolygonF ring({QPointF(x, 0), QPointF(x, 5 + i), QPointF(x + 5 + i, 5 + i), QPointF(x + 5, 0), QPointF(x, 0)});
                data->addFeature(map::Shape(map::Polygon(ring)), {{0, i + 1}});
            }
        }
        c.before = layerFiles();
        for (int stop = 0;; ++stop) {
            writeLayer(c.before);
            removeJournal();
            int steps = 0;
            map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &) {
                return steps++ == stop ? map::DataSetChange::Fault::Abandon : 0;
            });
            bool abandoned = false;
            try {
                deleteLast();
            } catch (const map::MapError &) {
                abandoned = true;
            }
            map::DataSetChange::setFaultHook({});
            if (!abandoned) {
                c.after = layerFiles();
                c.moments.push_back(c.after);
                c.journals.push_back({});
                break;
            }
            c.moments.push_back(layerFiles());
            c.journals.push_back(readBytes(in(map::DataSetChange::journalName())));
            c.journal = std::max(c.journal, c.journals.back(), [](const QByteArray &a, const QByteArray &b) {
                return a.size() < b.size();
            });
        }
        if (c.after[0].size() >= c.before[0].size())
            fuzz::fail("setup", QStringLiteral("the delete does not shorten the .shp"));
        removeJournal();
        writeLayer(c.before);
        addOne();
        c.added = layerFiles();
        writeLayer(c.before);
        return c;
    }();
    return made;
}

quint64 checksum(const QByteArray &bytes, qsizetype size)
{
    quint64 h = 1469598103934665603ULL;
    for (qsizetype i = 0; i < size; ++i) {
        h ^= quint8(bytes[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

quint32 be32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
           | quint32(quint8(b[at + 3]));
}

quint32 le16(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}

/// Whether a file is as long as its header declares (as every file is before a change).
bool agreesWithHeader(int file, const QByteArray &bytes)
{
    if (file < 2)
        return bytes.size() >= 100 && 2 * qint64(be32(bytes, 24)) == bytes.size();
    if (bytes.size() < 32)
        return false;
    const qint64 records = qint64(le16(bytes, 4)) | qint64(le16(bytes, 6)) << 16;
    const qint64 expected = le16(bytes, 8) + records * le16(bytes, 10);
    return bytes.size() == expected || bytes.size() == expected + 1;
}

/// A change whose steps fail as the input says: all of it or none of it, at once.
int failedSteps(const Change &c, const uint8_t *data, size_t size)
{
    const bool adding = (data[0] & 1) != 0;
    writeLayer(c.before);
    removeJournal();
    size_t step = 0;
    map::DataSetChange::setFaultHook([&](const map::DataSetChange::Step &) {
        const size_t at = 1 + step++;
        if (at >= size || (data[at] & 0xf0) != 0xf0)
            return 0;
        static constexpr int kErrors[] = {EIO, ENOSPC, EFBIG, EACCES};
        return kErrors[data[at] & 3];
    });
    QString message;
    try {
        adding ? addOne() : deleteLast();
    } catch (const map::MapError &error) {
        message = error.message();
    }
    map::DataSetChange::setFaultHook({});
    bool journalLeft = QFileInfo::exists(in(map::DataSetChange::journalName()));
    // Putting back what was written failed too: the journal is left for the next opening.
    const bool putBackFailed = message.contains(QStringLiteral("put back"));
    if (putBackFailed && journalLeft) {
        try {
            map::DataSetChange::recover(folder());
        } catch (const map::MapError &error) {
            fuzz::fail("the journal of a change that could not be put back is refused", error.message());
        }
        journalLeft = QFileInfo::exists(in(map::DataSetChange::journalName()));
    }
    const QList<QByteArray> now = layerFiles();
    writeLayer(c.before);
    removeJournal();
    if (journalLeft)
        fuzz::fail("a failed change left its journal", message);
    if (message.isEmpty() && now != (adding ? c.added : c.after))
        fuzz::fail("a change that met no failure is not whole", QString());
    if (!message.isEmpty() && now != c.before)
        fuzz::fail("a failed change was not taken back", message);
    if (!message.isEmpty() && !message.contains(QStringLiteral(" cannot be ")))
        fuzz::fail("a failed change does not name its file", message);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Change &c = change();
    const std::vector<Bystander> &others = bystanders();
    if ((data[0] & 0x7f) >= 0x60)
        return failedSteps(c, data, size);
    const size_t moment = (data[0] & 0x7f) % c.moments.size();
    const bool fixed = (data[0] & 0x80) != 0;
    QByteArray journal(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (journal.isEmpty())
        journal = c.journals[moment].isEmpty() ? c.journal : c.journals[moment];
    if (fixed && journal.size() >= 8) {
        const quint64 h = checksum(journal, journal.size() - 8);
        for (int i = 0; i < 8; ++i)
            journal[journal.size() - 8 + i] = char((h >> (8 * i)) & 0xff);
    }
    const QList<QByteArray> &found = c.moments[moment];
    writeLayer(found);
    fuzz::writeFile(in(map::DataSetChange::journalName()), journal);

    QString refusal;
    try {
        map::DataSetChange::recover(folder());
    } catch (const map::MapError &error) {
        refusal = error.message();
    }
    const QList<QByteArray> now = layerFiles();
    const bool journalLeft = QFileInfo::exists(in(map::DataSetChange::journalName()));
    removeJournal();

    for (const Bystander &file : others) {
        if (readBytes(file.path) != file.bytes)
            fuzz::fail("a file that is no part of the layer changed", file.path);
    }
    if (!QFileInfo(in(QStringLiteral("link.shp"))).isSymLink())
        fuzz::fail("the link in the folder changed", in(QStringLiteral("link.shp")));
    if (!refusal.isEmpty() && (!journalLeft || now != found))
        fuzz::fail("a refused journal changed the folder", refusal);
    if (refusal.isEmpty() && journalLeft)
        fuzz::fail("a journal was neither rolled back nor refused", QString());
    if (journal == c.journal) {
        if (now != c.before)
            fuzz::fail("the change's own journal did not put the layer back", refusal);
        return 0;
    }
    if (now == found || now == c.before)
        return 0;
    if (!fixed)
        fuzz::fail("the layer is neither as found nor as before the change", QString());
    for (int i = 0; i < now.size(); ++i) {
        if (now[i] == found[i])
            continue;
        if (!agreesWithHeader(i, now[i]))
            fuzz::fail("a rolled-back file disagrees with its header", kLayerFiles[i]);
        if (now[i].size() > found[i].size() + journal.size())
            fuzz::fail("a rolled-back file grew past what the journal holds", kLayerFiles[i]);
    }
    return 0;
}
