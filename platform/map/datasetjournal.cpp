#include "datasetjournal.h"

#include "fileheaders.h"
#include "fileio.h"
#include "maperror.h"
#include "shapefileio.h"

#include "platform/common/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvis::map::journal {

using fileio::FdCloser;
using fileio::readAll;
using fileio::syncFd;
using fileio::writeAll;

namespace {

const QByteArray kMagic("DATASET-JOURNAL\x01", 16);
constexpr quint64 kFnvOffset = 1469598103934665603ULL;
constexpr quint64 kFnvPrime = 1099511628211ULL;
constexpr qint64 kChunk = 1 << 16;
// A journal holds at most the old bytes of the files it names and a few numbers per region; one
// larger than twice the folder's data files and this much is no journal of theirs.
constexpr qint64 kSlack = qint64(16) << 20;
constexpr int kMaxName = 255;

void put32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

void put64(QByteArray &out, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

QString folderKey(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// ---------------------------------------------------------------------------------------------
// Refusals, one per folder: the journal they are about (by its identity, so a journal put in its
// place is looked at afresh) and whether the start was told.

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Identity &) const = default;
};

Identity identityOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

/// The identity of the journal now in the folder; false when there is none.
bool currentIdentity(const QString &folder, Identity *identity)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(QDir(folder).filePath(fileName())).constData(), &status) != 0)
        return false;
    *identity = identityOf(status);
    return true;
}

struct Notice
{
    Identity identity;
    QString message;
    bool final = false;  // the journal itself is refused: looking again tells nothing new
    bool taken = false;
};

std::mutex &noticeMutex()
{
    static std::mutex m;
    return m;
}

std::map<QString, Notice> &notices()
{
    static std::map<QString, Notice> n;
    return n;
}

QString messageFor(const QString &folder, const QString &reason, const QString &advice)
{
    return QStringLiteral("%1 in %2 is left as it is: %3. The data sets beside it may hold part of an unfinished "
                          "change; they are read as they are and cannot be changed while it is there. %4")
        .arg(fileName(), QDir::toNativeSeparators(folder), reason, advice);
}

QString note(const QString &folder, const Identity &identity, const QString &message, bool final)
{
    const std::lock_guard<std::mutex> guard(noticeMutex());
    Notice &notice = notices()[folderKey(folder)];
    const bool same = notice.identity == identity && notice.message == message;
    notice.identity = identity;
    notice.message = message;
    notice.final = final;
    if (!same)
        notice.taken = false;
    return message;
}

/// Drops what was noted of the journal `identity` of the folder, now gone.
void forget(const QString &folder, const Identity &identity)
{
    const std::lock_guard<std::mutex> guard(noticeMutex());
    const auto it = notices().find(folderKey(folder));
    if (it != notices().end() && it->second.identity == identity)
        notices().erase(it);
}

QString contentAdvice()
{
    return QStringLiteral("Keep a copy of the folder; then put the data sets back from a copy made before the change "
                          "or, if they are sound, move %1 out of the folder.")
        .arg(fileName());
}

QString writeAdvice()
{
    return QStringLiteral("Once the files can be written again, open the data sets again: the change is taken back "
                          "then.");
}

/// What refuses a journal: the reason, for the message.
struct Refused
{
    QString reason;
};

/// A data file that the rollback cannot write: the message names it.
struct WriteFailed
{
    QString reason;
};

// ---------------------------------------------------------------------------------------------
// Reading a journal: in chunks, with the checksum taken on the way.

struct Input
{
    int fd = -1;
    qint64 size = 0;
    qint64 pos = 0;
    quint64 hash = kFnvOffset;
    // Everything read so far, from the journal's start: the writing pass writes from this copy, so
    // nothing is written from bytes that were not checked (the file may change meanwhile).
    QByteArray kept{};

    /// The next `n` bytes into `out` (skipped when null), counted in the checksum when `hashed`;
    /// false when the journal ends before them. Throws Refused when it cannot be read.
    bool next(char *out, qint64 n, bool hashed = true)
    {
        if (n > size - pos)
            return false;
        while (qint64(kept.size()) < pos + n) {
            const qint64 at = kept.size();
            const qint64 want = std::min(kChunk, size - at);
            kept.resize(qsizetype(at + want));
            if (!readAll(fd, kept.data() + at, want, at))
                throw Refused{QStringLiteral("it cannot be read: %1").arg(systemErrorText(errno ? errno : EIO))};
        }
        const char *from = kept.constData() + pos;
        if (hashed) {
            for (qint64 i = 0; i < n; ++i) {
                hash ^= quint8(from[i]);
                hash *= kFnvPrime;
            }
        }
        if (out)
            std::memcpy(out, from, size_t(n));
        pos += n;
        return true;
    }

    bool number(int width, quint64 *value)
    {
        char bytes[8];
        if (!next(bytes, width))
            return false;
        *value = 0;
        for (int i = 0; i < width; ++i)
            *value |= quint64(quint8(bytes[i])) << (8 * i);
        return true;
    }
};

std::mutex &changeableMutex()
{
    static std::mutex m;
    return m;
}

QStringList &changeableNames()
{
    static QStringList names;
    return names;
}

/// A data file the journal names, opened without following a link.
struct Target
{
    QByteArray rawName;
    QString name;
    QString base;  // its data set's name
    enum Kind { Shape, Index, Table } kind = Shape;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 length = 0;  // before the change, as the journal gives it
    qint64 size = 0;    // now
    qint64 covered = 0; // from `size` up to here the journal holds the bytes to put back
    QByteArray head;    // the header as the rollback leaves it
    qint64 lastAt = 0;  // .shx: where its last entry lies as the rollback leaves it
    QByteArray last;    // .shx: that entry as the rollback leaves it
    qint64 pastHead = 0; // bytes the journal puts back past the header

    ~Target()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

qint64 headerLength(Target::Kind kind)
{
    return kind == Target::Table ? fileheaders::kTableHeaderBytes : fileheaders::kShapeHeaderBytes;
}

/// Lays the bytes `chunk` (at `at` in the file) over `view` (at `viewAt`).
void overlay(QByteArray &view, qint64 viewAt, const char *chunk, qint64 at, qint64 size)
{
    const qint64 start = std::max(at, viewAt);
    const qint64 end = std::min(at + size, viewAt + qint64(view.size()));
    if (start < end)
        std::memcpy(view.data() + (start - viewAt), chunk + (start - at), size_t(end - start));
}

/// Opens a file of the folder for reading or writing without following a link: its type and
/// links are looked at on a descriptor that opens nothing (a device or FIFO is never opened for
/// real), then the file is opened and must be the one looked at. A file with more than one link
/// may be any file of the system: it is no data set's own. Throws Refused, or WriteFailed when it
/// cannot be opened.
int openOwnFile(int folderFd, const QByteArray &rawName, int access, const QString &shown)
{
    FdCloser path{::openat(folderFd, rawName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (path.fd < 0) {
        if (errno == ENOENT)
            throw Refused{QStringLiteral("it names %1, which is not in the folder").arg(shown)};
        throw WriteFailed{QStringLiteral("%1 cannot be opened: %2").arg(shown, systemErrorText(errno))};
    }
    struct stat looked {};
    if (::fstat(path.fd, &looked) != 0)
        throw WriteFailed{QStringLiteral("%1 cannot be opened: %2").arg(shown, systemErrorText(errno))};
    if (S_ISLNK(looked.st_mode))
        throw Refused{QStringLiteral("it names %1, which is a link").arg(shown)};
    if (!S_ISREG(looked.st_mode))
        throw Refused{QStringLiteral("it names %1, which is not a regular file").arg(shown)};
    if (looked.st_nlink != 1)
        throw Refused{QStringLiteral("it names %1, which has other links to it").arg(shown)};
    const int fd = ::openat(folderFd, rawName.constData(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENOENT)
            throw Refused{QStringLiteral("it names %1, which changed while it was read").arg(shown)};
        throw WriteFailed{QStringLiteral("%1 cannot be opened for %2: %3")
                              .arg(shown, access == O_RDONLY ? QStringLiteral("reading") : QStringLiteral("writing"),
                                   systemErrorText(error))};
    }
    FdCloser opened{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw WriteFailed{QStringLiteral("%1 cannot be read: %2").arg(shown, systemErrorText(errno))};
    if (!S_ISREG(status.st_mode) || status.st_dev != looked.st_dev || status.st_ino != looked.st_ino
        || status.st_nlink != 1)
        throw Refused{QStringLiteral("it names %1, which changed while it was read").arg(shown)};
    opened.fd = -1;
    return fd;
}

/// Opens and checks one file the journal names, with its length before the change.
std::unique_ptr<Target> openTarget(int folderFd, const QString &folder, const QByteArray &rawName, quint64 length,
                                   const std::vector<std::unique_ptr<Target>> &targets, qint64 journalSize)
{
    auto target = std::make_unique<Target>();
    target->rawName = rawName;
    target->name = QFile::decodeName(rawName);
    const QString &name = target->name;
    const QString shown = QStringLiteral("\"%1\"").arg(name);
    if (rawName.contains('/') || rawName.contains('\0') || rawName == "." || rawName == "..")
        throw Refused{QStringLiteral("it names %1, which is no file of the folder").arg(shown)};
    const QString suffix = name.right(4).toLower();
    if (suffix != QLatin1String(".shp") && suffix != QLatin1String(".shx") && suffix != QLatin1String(".dbf"))
        throw Refused{QStringLiteral("it names %1, which is no data set's .shp, .shx or .dbf").arg(shown)};
    target->kind = suffix == QLatin1String(".dbf")   ? Target::Table
                   : suffix == QLatin1String(".shx") ? Target::Index
                                                     : Target::Shape;
    target->base = name.left(name.size() - 4);
    if (shapefile::findSibling(folder, target->base, QStringLiteral(".shp")).isEmpty())
        throw Refused{QStringLiteral("it names %1, which belongs to no data set of the folder").arg(shown)};
    if (!changeable(target->base))
        throw Refused{QStringLiteral("it names %1, of a data set no change here touches").arg(shown)};

    target->fd = openOwnFile(folderFd, rawName, O_RDWR, shown);
    struct stat status {};
    if (::fstat(target->fd, &status) != 0)
        throw WriteFailed{QStringLiteral("%1 cannot be read: %2").arg(name, systemErrorText(errno))};
    target->device = status.st_dev;
    target->inode = status.st_ino;
    target->size = qint64(status.st_size);
    for (const auto &other : targets) {
        if (other->rawName == rawName || (other->device == target->device && other->inode == target->inode))
            throw Refused{QStringLiteral("it names %1 twice").arg(shown)};
    }
    // What the rollback adds to a file beyond its present end must be in the journal.
    if (length > quint64(target->size) + quint64(journalSize)) {
        throw Refused{QStringLiteral("it gives %1 a length of %2 bytes, more than the file (%3 bytes) and the journal "
                                     "can account for")
                          .arg(shown)
                          .arg(length)
                          .arg(target->size)};
    }
    target->length = qint64(length);
    const qint64 head = headerLength(target->kind);
    if (target->length < head)
        throw Refused{QStringLiteral("it gives %1 a length of %2 bytes, shorter than its header").arg(shown).arg(length)};
    target->head = QByteArray(qsizetype(head), '\0');
    const qint64 onDisk = std::min(head, target->size);
    if (onDisk > 0 && !readAll(target->fd, target->head.data(), onDisk, 0))
        throw WriteFailed{QStringLiteral("%1 cannot be read: %2").arg(name, systemErrorText(errno ? errno : EIO))};
    if (target->kind == Target::Index && target->length >= head + 8) {
        target->lastAt = target->length - 8;
        target->last = QByteArray(8, '\0');
        const qint64 from = std::min(target->size, target->lastAt + 8);
        if (from > target->lastAt && !readAll(target->fd, target->last.data(), from - target->lastAt, target->lastAt))
            throw WriteFailed{QStringLiteral("%1 cannot be read: %2").arg(name, systemErrorText(errno ? errno : EIO))};
    }
    target->covered = std::min(target->size, target->length);
    return target;
}

/// Whether the header as the rollback leaves it declares the file's length before the change (as
/// every file did when a change began).
bool headerAgrees(const Target &target)
{
    const char *h = target.head.constData();
    if (target.kind != Target::Table)
        return fileheaders::declaredShapeFileLength(h) == target.length;
    const qint64 expected = fileheaders::TableLayout(h).length();
    return target.length == expected || target.length == expected + 1;
}

/// The last entry of a data set's .shx as the rollback leaves it (offset and length in bytes);
/// false when it has none. From the journal when it names the .shx, else from the file.
bool lastIndexEntry(const Target &shp, int folderFd, const QString &folder, const std::vector<std::unique_ptr<Target>> &targets,
                    qint64 *offset, qint64 *length, qint64 *count)
{
    QByteArray entry;
    qint64 size = 0;
    for (const auto &other : targets) {
        if (other->kind == Target::Index && other->base.compare(shp.base, Qt::CaseInsensitive) == 0) {
            entry = other->last;
            size = other->length;
        }
    }
    if (size == 0) {
        const QString path = shapefile::findSibling(folder, shp.base, QStringLiteral(".shx"));
        if (path.isEmpty())
            throw Refused{QStringLiteral("it names \"%1\", whose data set has no .shx").arg(shp.name)};
        const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
        const QString shown = QStringLiteral("\"%1\"").arg(QFile::decodeName(name));
        FdCloser fd{openOwnFile(folderFd, name, O_RDONLY, shown)};
        struct stat status {};
        if (::fstat(fd.fd, &status) != 0)
            throw WriteFailed{QStringLiteral("%1 cannot be read: %2").arg(shown, systemErrorText(errno))};
        size = qint64(status.st_size);
        if (size >= 108) {
            entry = QByteArray(8, '\0');
            if (!readAll(fd.fd, entry.data(), 8, size - 8))
                throw WriteFailed{QStringLiteral("%1 cannot be read: %2").arg(shown, systemErrorText(errno ? errno : EIO))};
        }
    }
    *count = size >= 100 ? (size - 100) / 8 : 0;
    if (entry.size() != 8)
        return false;
    *offset = 2 * qint64(fileheaders::bigEndian32(entry.constData()));
    *length = 8 + 2 * qint64(fileheaders::bigEndian32(entry.constData() + 4));
    return true;
}

/// Refuses a journal that would put back more of a file than one change of one record moves: a
/// record appended (with its .shx entry and the header), or deleted (its .dbf flag, its .shp
/// record made null, the end of a last record cut off).
void checkOneRecord(const Target &target, int folderFd, const QString &folder, const std::vector<std::unique_ptr<Target>> &targets)
{
    const QString tooMuch = QStringLiteral("it would change \"%1\" by more than one record").arg(target.name);
    const qint64 grows = target.length - target.size;  // < 0: the rollback cuts the file
    const qint64 moved = std::abs(grows);
    if (target.kind == Target::Table) {
        const qint64 record = (qint64(quint8(target.head[10])) | qint64(quint8(target.head[11])) << 8) + 1;
        if (moved > record || target.pastHead > record)
            throw Refused{tooMuch};
        return;
    }
    if (target.kind == Target::Index) {
        if (moved > 8 || target.pastHead > 8)
            throw Refused{tooMuch};
        return;
    }
    qint64 offset = 0, length = 0, count = 0;
    const bool hasLast = lastIndexEntry(target, folderFd, folder, targets, &offset, &length, &count);
    // What the journal puts back lies in one record: the last one as the rollback leaves it.
    const qint64 record = std::max<qint64>(12, hasLast ? length : 0);
    if (target.pastHead > record)
        throw Refused{tooMuch};
    if (grows > 0 && (!hasLast || offset + length != target.length || offset > target.size))
        throw Refused{tooMuch};
    if (grows < -8) {
        // Cut off: the record appended after the last one the .shx keeps, as the file holds it now.
        char header[8];
        if (!readAll(target.fd, header, 8, target.length))
            throw WriteFailed{QStringLiteral("%1 cannot be read: %2").arg(target.name, systemErrorText(errno ? errno : EIO))};
        if (qint64(fileheaders::bigEndian32(header)) != count + 1 || target.length + 8 + 2 * qint64(fileheaders::bigEndian32(header + 4)) < target.size)
            throw Refused{tooMuch};
    }
}

/// A region the checking pass found sound: where its bytes lie in the journal as it was read, and
/// where they go.
struct CheckedRegion
{
    Target *target = nullptr;
    qint64 offset = 0;  // in the file
    qint64 size = 0;
    qint64 from = 0;    // in the journal
};

/// Reads the magic text; false when the journal ends within it.
bool readMagic(Input &in)
{
    char magic[16];
    const qint64 magicBytes = std::min<qint64>(16, in.size);
    in.next(magic, magicBytes);
    if (std::memcmp(magic, kMagic.constData(), size_t(magicBytes)) != 0)
        throw Refused{QStringLiteral("it is no journal of data sets")};
    return magicBytes == 16;
}

/// Reads the files the journal names, opening and checking each; false when the journal ends
/// among them.
bool readFiles(Input &in, int folderFd, const QString &folder, std::vector<std::unique_ptr<Target>> &targets)
{
    quint64 fileCount = 0;
    if (!in.number(4, &fileCount))
        return false;
    for (quint64 i = 0; i < fileCount; ++i) {
        quint64 nameLength = 0, length = 0;
        if (!in.number(4, &nameLength))
            return false;
        if (nameLength == 0 || nameLength > kMaxName)
            throw Refused{QStringLiteral("it holds a file name of %1 bytes").arg(nameLength)};
        QByteArray name(qsizetype(nameLength), '\0');
        if (!in.next(name.data(), qint64(nameLength)) || !in.number(8, &length))
            return false;
        targets.push_back(openTarget(folderFd, folder, name, length, targets, in.size));
    }
    return true;
}

/// Where the last region read ended, for the order of the next.
struct RegionOrder
{
    bool any = false;
    quint64 file = 0;
    quint64 end = 0;
};

/// Refuses a region that is not of a file the journal names, comes before the one read last,
/// overlaps it, lies outside the file's length before the change, or leaves a gap in what the file
/// and the regions before it account for; notes what it accounts for.
Target &checkRegion(const std::vector<std::unique_ptr<Target>> &targets, quint64 file, quint64 offset, quint64 size,
                    RegionOrder &order)
{
    if (file >= targets.size())
        throw Refused{QStringLiteral("it holds a region of file %1 of %2").arg(file + 1).arg(targets.size())};
    if (order.any && file < order.file)
        throw Refused{QStringLiteral("its regions are out of order")};
    const quint64 lastEnd = order.any && file == order.file ? order.end : 0;
    Target &target = *targets[size_t(file)];
    const auto length = quint64(target.length);
    if (size == 0 || offset < lastEnd || offset > length || size > length - offset) {
        throw Refused{QStringLiteral("it holds a region of \"%1\" at %2 (%3 bytes) outside its %4 bytes or "
                                     "overlapping another")
                          .arg(target.name)
                          .arg(offset)
                          .arg(size)
                          .arg(length)};
    }
    const quint64 end = offset + size;
    if (end > quint64(target.covered)) {
        if (offset > quint64(target.covered)) {
            throw Refused{QStringLiteral("it gives \"%1\" a length of %2 bytes but holds no bytes for it from %3")
                              .arg(target.name)
                              .arg(length)
                              .arg(target.covered)};
        }
        target.covered = qint64(end);
    }
    order = {true, file, end};
    return target;
}

/// Lays bytes the journal puts back at `at` over what the last checks look at: the header and the
/// last .shx entry as the rollback leaves them, and how much it puts back past the header.
void overlayOnTarget(Target &target, const char *bytes, qint64 at, qint64 size)
{
    overlay(target.head, 0, bytes, at, size);
    overlay(target.last, target.lastAt, bytes, at, size);
    target.pastHead += std::max<qint64>(0, at + size - std::max<qint64>(at, target.head.size()));
}

/// Reads and checks the saved regions, noting each; false when the journal ends among them.
bool readRegions(Input &in, const std::vector<std::unique_ptr<Target>> &targets, std::vector<CheckedRegion> &regions)
{
    quint64 regionCount = 0;
    if (!in.number(4, &regionCount))
        return false;
    RegionOrder order;
    std::vector<char> chunk(static_cast<size_t>(kChunk));
    for (quint64 r = 0; r < regionCount; ++r) {
        quint64 file = 0, offset = 0, size = 0;
        if (!in.number(4, &file) || !in.number(8, &offset) || !in.number(4, &size))
            return false;
        Target &target = checkRegion(targets, file, offset, size, order);
        regions.push_back({&target, qint64(offset), qint64(size), in.pos});
        for (quint64 done = 0; done < size;) {
            const qint64 take = qint64(std::min<quint64>(quint64(kChunk), size - done));
            if (!in.next(chunk.data(), take))
                return false;
            overlayOnTarget(target, chunk.data(), qint64(offset + done), take);
            done += quint64(take);
        }
    }
    return true;
}

/// Reads the checksum and refuses a journal it does not match or that goes on past it; false when
/// the journal ends within it.
bool readChecksum(Input &in)
{
    const quint64 sum = in.hash;
    quint64 stored = 0;
    char bytes[8];
    if (!in.next(bytes, 8, false))
        return false;
    for (int i = 0; i < 8; ++i)
        stored |= quint64(quint8(bytes[i])) << (8 * i);
    if (stored != sum)
        throw Refused{QStringLiteral("it is damaged (its checksum does not match)")};
    if (in.pos != in.size)
        throw Refused{QStringLiteral("it is damaged (it goes on past its end)")};
    return true;
}

/// Refuses a journal that would leave a file it names unsound: not put back to its whole length,
/// at a length its header does not declare, or changed by more than one record.
void checkTargets(int folderFd, const QString &folder, const std::vector<std::unique_ptr<Target>> &targets)
{
    for (const auto &target : targets) {
        if (target->covered < target->length) {
            throw Refused{QStringLiteral("it gives \"%1\" a length of %2 bytes but holds no bytes for it from %3")
                              .arg(target->name)
                              .arg(target->length)
                              .arg(target->covered)};
        }
        if (!headerAgrees(*target)) {
            throw Refused{QStringLiteral("it would leave \"%1\" %2 bytes long, which its header does not declare")
                              .arg(target->name)
                              .arg(target->length)};
        }
        checkOneRecord(*target, folderFd, folder, targets);
    }
}

/// The checking pass: reads the journal through, opening and checking the files it names and every
/// region, and writes nothing. Returns false when the journal ends early: it was cut short while it
/// was written (no data file was touched then).
bool check(Input &in, int folderFd, const QString &folder, std::vector<std::unique_ptr<Target>> &targets,
           std::vector<CheckedRegion> &regions)
{
    if (!readMagic(in) || !readFiles(in, folderFd, folder, targets) || !readRegions(in, targets, regions)
        || !readChecksum(in))
        return false;
    checkTargets(folderFd, folder, targets);
    return true;
}

/// The writing pass: puts the checked regions back from the journal as the checking pass read it
/// (the file may have changed since), then gives every file its old length and flushes it.
void putBack(const QByteArray &journal, const std::vector<CheckedRegion> &regions,
             const std::vector<std::unique_ptr<Target>> &targets)
{
    for (const CheckedRegion &region : regions) {
        if (const int error = writeAll(region.target->fd, journal.constData() + region.from, region.size, region.offset))
            throw WriteFailed{QStringLiteral("%1 cannot be written: %2").arg(region.target->name, systemErrorText(error))};
    }
    for (const auto &target : targets) {
        int error = ::ftruncate(target->fd, off_t(target->length)) == 0 ? 0 : errno;
        if (!error)
            error = syncFd(target->fd);
        if (error)
            throw WriteFailed{QStringLiteral("%1 cannot be written: %2").arg(target->name, systemErrorText(error))};
    }
}

/// The bytes of the folder's data set files (.shp, .shx, .dbf; links not followed).
qint64 dataFilesSize(int folderFd)
{
    const int fd = ::dup(folderFd);
    if (fd < 0)
        return 0;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    qint64 total = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QByteArray suffix = name.right(4).toLower();
        if (suffix != ".shp" && suffix != ".shx" && suffix != ".dbf")
            continue;
        struct stat status {};
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            total += qint64(status.st_size);
    }
    ::closedir(dir);
    return total;
}

} // namespace

QString fileName()
{
    return QStringLiteral("datasets.journal");
}

QByteArray encode(const std::vector<FileEntry> &files, const std::vector<Region> &regions)
{
    QByteArray out = kMagic;
    put32(out, quint32(files.size()));
    for (const FileEntry &file : files) {
        const QByteArray name = QFile::encodeName(file.name);
        put32(out, quint32(name.size()));
        out.append(name);
        put64(out, quint64(file.length));
    }
    put32(out, quint32(regions.size()));
    for (const Region &region : regions) {
        put32(out, quint32(region.file));
        put64(out, quint64(region.offset));
        put32(out, quint32(region.bytes.size()));
        out.append(region.bytes);
    }
    quint64 h = kFnvOffset;
    for (const char c : out) {
        h ^= quint8(c);
        h *= kFnvPrime;
    }
    put64(out, h);
    return out;
}

bool present(const QString &folder)
{
    Identity identity;
    return currentIdentity(folder, &identity);
}

void rollBack(const QString &folder)
{
    const QByteArray name = QFile::encodeName(fileName());
    FdCloser folderFd{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folderFd.fd < 0) {
        throw MapError(QStringLiteral("The folder %1 cannot be opened: %2")
                           .arg(QDir::toNativeSeparators(folder), systemErrorText(errno)));
    }
    struct stat status {};
    if (::fstatat(folderFd.fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        throw MapError(QStringLiteral("%1 cannot be read: %2").arg(fileName(), systemErrorText(errno)));
    }
    const Identity identity = identityOf(status);
    try {
        if (S_ISLNK(status.st_mode))
            throw Refused{QStringLiteral("it is a link, not a journal")};
        if (!S_ISREG(status.st_mode))
            throw Refused{QStringLiteral("it is not a regular file")};
        FdCloser journalFd{::openat(folderFd.fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        if (journalFd.fd < 0)
            throw WriteFailed{QStringLiteral("it cannot be read: %1").arg(systemErrorText(errno))};
        struct stat opened {};
        if (::fstat(journalFd.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            throw Refused{QStringLiteral("it is not a regular file")};
        if (opened.st_nlink != 1)
            throw Refused{QStringLiteral("it has other links to it")};
        const qint64 size = qint64(opened.st_size);
        const qint64 bound = 2 * dataFilesSize(folderFd.fd) + kSlack;
        if (size > bound) {
            throw Refused{QStringLiteral("it is %1 bytes long, more than any change of the data sets here can leave "
                                         "(%2 bytes)")
                              .arg(size)
                              .arg(bound)};
        }
        std::vector<std::unique_ptr<Target>> targets;
        std::vector<CheckedRegion> regions;
        Input in{journalFd.fd, size};
        if (check(in, folderFd.fd, folder, targets, regions))
            putBack(in.kept, regions, targets);
    } catch (const Refused &refused) {
        throw MapError(note(folder, identity, messageFor(folder, refused.reason, contentAdvice()), true));
    } catch (const WriteFailed &failed) {
        throw MapError(note(folder, identity,
                            messageFor(folder, QStringLiteral("the change cannot be taken back: %1").arg(failed.reason),
                                       writeAdvice()),
                            false));
    }
    // Rolled back, or cut short before any data file was touched: the journal goes.
    if (::unlinkat(folderFd.fd, name.constData(), 0) != 0 && errno != ENOENT) {
        const int error = errno;
        throw MapError(note(folder, identity,
                            messageFor(folder, QStringLiteral("it cannot be removed: %1").arg(systemErrorText(error)),
                                       writeAdvice()),
                            false));
    }
    ::fsync(folderFd.fd);
    // A try that failed before (a passing write error, no lock) has nothing left to say.
    forget(folder, identity);
}

QString refuse(const QString &folder, const QString &reason, const QString &advice)
{
    Identity identity;
    currentIdentity(folder, &identity);
    return note(folder, identity, messageFor(folder, reason, advice), false);
}

void setChangeable(const QStringList &dataSets)
{
    const std::lock_guard<std::mutex> guard(changeableMutex());
    changeableNames() = dataSets;
}

bool changeable(const QString &dataSet)
{
    const std::lock_guard<std::mutex> guard(changeableMutex());
    return changeableNames().isEmpty() || changeableNames().contains(dataSet, Qt::CaseInsensitive);
}

QString lockAdvice()
{
    return QStringLiteral("Open the data sets where their folder can be locked: the change is taken back then.");
}

bool refusedForGood(const QString &folder)
{
    Identity identity;
    if (!currentIdentity(folder, &identity))
        return false;
    const std::lock_guard<std::mutex> guard(noticeMutex());
    const auto it = notices().find(folderKey(folder));
    return it != notices().end() && it->second.final && it->second.identity == identity;
}

QString refusal(const QString &folder)
{
    Identity identity;
    if (!currentIdentity(folder, &identity))
        return {};
    const std::lock_guard<std::mutex> guard(noticeMutex());
    const auto it = notices().find(folderKey(folder));
    return it != notices().end() && it->second.identity == identity ? it->second.message : QString();
}

QString takeNotice(const QString &folder)
{
    Identity identity;
    const bool there = currentIdentity(folder, &identity);
    const std::lock_guard<std::mutex> guard(noticeMutex());
    const auto it = notices().find(folderKey(folder));
    // Said only of the journal that is still there: one taken back since says nothing.
    if (it == notices().end() || it->second.taken || !there || !(it->second.identity == identity))
        return {};
    it->second.taken = true;
    return it->second.message;
}

} // namespace korvis::map::journal
