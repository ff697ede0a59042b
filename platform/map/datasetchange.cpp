#include "datasetchange.h"

#include "dataset.h"
#include "maperror.h"
#include "shapefileio.h"

#include "platform/common/systemerror.h"
#include "platform/data/folderlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korvis::map {

namespace {

thread_local DataSetChange *tActive = nullptr;
thread_local QString tActiveFolder;

std::function<int(const DataSetChange::Step &)> &faultHook()
{
    static std::function<int(const DataSetChange::Step &)> hook;
    return hook;
}

int &lockWait()
{
    static int ms = 10000;
    return ms;
}

QString keyOf(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

/// Writes all of `size` bytes at `offset` (or at the current position when negative); 0 or errno.
int writeAll(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size_t(size)) : ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return 0;
}

/// Reads all of `size` bytes at `offset`; false when the file holds fewer or cannot be read.
bool readAll(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

/// The hook's word on a step: 0 go on, an error number, or Fault::Abandon.
int stepFault(DataSetChange::Step::Kind kind, const QString &file)
{
    const auto &hook = faultHook();
    return hook ? hook(DataSetChange::Step{kind, file}) : 0;
}

struct AbandonedChange
{
};

/// Runs one file-changing step: the hook first, then the call; 0 or the error number.
template<typename Call>
int step(DataSetChange::Step::Kind kind, const QString &file, Call call)
{
    const int fault = stepFault(kind, file);
    if (fault == DataSetChange::Fault::Abandon)
        throw AbandonedChange();
    if (fault != 0)
        return fault;
    return call();
}

int syncFd(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The journal: a magic text, the files with their original lengths, the saved regions, and a
// checksum of all of it, so that a journal cut short by a kill while it was written (when no data
// file had been touched yet) is known as such.

const QByteArray kMagic("DATASET-JOURNAL\x01", 16);

quint64 checksum(const char *data, qint64 size)
{
    quint64 h = 1469598103934665603ULL;
    for (qint64 i = 0; i < size; ++i) {
        h ^= quint8(data[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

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

struct Reader
{
    const QByteArray &bytes;
    qint64 pos = 0;
    bool ok = true;
    quint64 take(int width)
    {
        if (!ok || bytes.size() - pos < width) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < width; ++i)
            v |= quint64(quint8(bytes[pos + i])) << (8 * i);
        pos += width;
        return v;
    }
    QByteArray takeBytes(quint64 size)
    {
        if (!ok || quint64(bytes.size() - pos) < size) {
            ok = false;
            return {};
        }
        QByteArray out = bytes.mid(pos, qsizetype(size));
        pos += qint64(size);
        return out;
    }
};

struct JournalFile
{
    QString name;
    qint64 length = 0;
};
struct JournalRegion
{
    int file = 0;
    qint64 offset = 0;
    QByteArray bytes;
};

QByteArray encodeJournal(const std::vector<JournalFile> &files, const std::vector<JournalRegion> &regions)
{
    QByteArray out = kMagic;
    put32(out, quint32(files.size()));
    for (const JournalFile &file : files) {
        const QByteArray name = QFile::encodeName(file.name);
        put32(out, quint32(name.size()));
        out.append(name);
        put64(out, quint64(file.length));
    }
    put32(out, quint32(regions.size()));
    for (const JournalRegion &region : regions) {
        put32(out, quint32(region.file));
        put64(out, quint64(region.offset));
        put32(out, quint32(region.bytes.size()));
        out.append(region.bytes);
    }
    put64(out, checksum(out.constData(), out.size()));
    return out;
}

/// False when the journal is incomplete or not a journal at all.
bool decodeJournal(const QByteArray &bytes, std::vector<JournalFile> &files, std::vector<JournalRegion> &regions)
{
    if (bytes.size() < kMagic.size() + 8 || !bytes.startsWith(kMagic))
        return false;
    const qint64 body = bytes.size() - 8;
    Reader sum{bytes, body};
    if (sum.take(8) != checksum(bytes.constData(), body))
        return false;
    Reader in{bytes, kMagic.size()};
    const quint64 fileCount = in.take(4);
    for (quint64 i = 0; in.ok && i < fileCount; ++i) {
        JournalFile file;
        file.name = QFile::decodeName(in.takeBytes(in.take(4)));
        file.length = qint64(in.take(8));
        files.push_back(file);
    }
    const quint64 regionCount = in.take(4);
    for (quint64 i = 0; in.ok && i < regionCount; ++i) {
        JournalRegion region;
        region.file = int(in.take(4));
        region.offset = qint64(in.take(8));
        region.bytes = in.takeBytes(in.take(4));
        regions.push_back(std::move(region));
    }
    return in.ok && in.pos == body;
}

/// Whether every name is a plain file name and every region lies within its file's old length.
bool journalSound(const std::vector<JournalFile> &files, const std::vector<JournalRegion> &regions)
{
    for (const JournalFile &file : files) {
        if (file.name.isEmpty() || file.name.contains(QLatin1Char('/')) || file.name == QLatin1String("..")
            || file.name == QLatin1String(".") || file.length < 0)
            return false;
    }
    for (const JournalRegion &region : regions) {
        if (region.file < 0 || size_t(region.file) >= files.size() || region.offset < 0
            || region.offset + region.bytes.size() > files[size_t(region.file)].length)
            return false;
    }
    return true;
}

int syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return result;
}

/// Puts the files back as the journal of `folder` recorded them and removes it; nothing when
/// there is none. The caller holds the folder's lock exclusively.
void rollBackJournal(const QString &folder)
{
    const QString path = QDir(folder).filePath(DataSetChange::journalName());
    QFile journal(path);
    if (!journal.exists())
        return;
    if (!journal.open(QIODevice::ReadOnly))
        throw MapError(QStringLiteral("%1 cannot be read: %2; the data sets beside it were left half-changed")
                           .arg(nameOf(path), journal.errorString()));
    const QByteArray bytes = journal.readAll();
    journal.close();
    std::vector<JournalFile> files;
    std::vector<JournalRegion> regions;
    if (decodeJournal(bytes, files, regions)) {
        if (!journalSound(files, regions))
            throw MapError(QStringLiteral("%1 is damaged; the data sets beside it may be half-changed").arg(nameOf(path)));
        for (size_t i = 0; i < files.size(); ++i) {
            const QString filePath = QDir(folder).filePath(files[i].name);
            const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDWR | O_CLOEXEC);
            int error = fd < 0 ? errno : 0;
            for (const JournalRegion &region : regions) {
                if (!error && region.file == int(i))
                    error = writeAll(fd, region.bytes.constData(), region.bytes.size(), region.offset);
            }
            if (!error && ::ftruncate(fd, off_t(files[i].length)) != 0)
                error = errno;
            if (!error)
                error = syncFd(fd);
            if (fd >= 0 && ::close(fd) != 0 && !error)
                error = errno;
            if (error) {
                throw MapError(QStringLiteral("%1 cannot be put back as it was before an unfinished change: %2")
                                   .arg(files[i].name, systemErrorText(error)));
            }
        }
    }
    // A journal cut short was written before any data file was touched: it only goes.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw MapError(QStringLiteral("%1 cannot be removed: %2").arg(nameOf(path), systemErrorText(errno)));
    syncFolder(folder);
}

/// The folder's advisory lock, shared or exclusive, waited for up to the lock wait; the open
/// descriptor that holds it is the caller's to close.
int lockFolder(const QString &folder, bool exclusive)
{
    data::FolderLock lock(folder, exclusive ? data::FolderLock::Mode::Exclusive : data::FolderLock::Mode::Shared,
                          lockWait());
    if (!lock.held())
        throw MapError(lock.error());
    return lock.release();
}

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint32 be32(const uchar *p)
{
    return quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24;
}

QString sizeDisagrees(const QString &path, qint64 size, qint64 declared)
{
    return QStringLiteral("%1 is damaged: it is %2 bytes long, its header declares %3; it is not changed")
        .arg(nameOf(path)).arg(size).arg(declared);
}

/// Empty when the file is exactly as long as its shape header declares.
QString checkShapeLength(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(nameOf(path), file.errorString());
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return QStringLiteral("%1 is truncated: it is shorter than its header").arg(nameOf(path));
    const qint64 declared = 2 * qint64(be32(reinterpret_cast<const uchar *>(header.constData()) + 24));
    return file.size() == declared ? QString() : sizeDisagrees(path, file.size(), declared);
}

/// Empty when the .dbf is exactly its header, its records and at most one end-of-file byte.
QString checkDbfLength(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(nameOf(path), file.errorString());
    const QByteArray header = file.read(32);
    if (header.size() < 32)
        return QStringLiteral("%1 is truncated: it is shorter than its header").arg(nameOf(path));
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const qint64 records = le32(h + 4);
    const qint64 headerLength = quint32(h[8]) | quint32(h[9]) << 8;
    const qint64 recordLength = quint32(h[10]) | quint32(h[11]) << 8;
    const qint64 expected = headerLength + records * recordLength;
    const qint64 size = file.size();
    if (size == expected)
        return {};
    if (size == expected + 1) {
        char last = 0;
        if (file.seek(expected) && file.getChar(&last) && last == 0x1a)
            return {};
    }
    return QStringLiteral("%1 is damaged: it is %2 bytes long, its header declares %3 records of %4 bytes after "
                          "%5 header bytes; it is not changed")
        .arg(nameOf(path)).arg(size).arg(records).arg(recordLength).arg(headerLength);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The files of a change as shapelib sees them: the bytes on disk with the change's writes laid
// over them, kept in memory until the commit.

struct DataSetChange::File
{
    QString path;
    QString key;
    int fd = -1;
    qint64 originalLength = 0;
    qint64 unchangedLength = 0;  // below this the disk still holds the old bytes (a cut lowers it)
    qint64 length = 0;
    std::map<qint64, QByteArray> regions;  // written bytes by offset; never overlapping or touching

    // Filled by the commit.
    std::vector<std::pair<qint64, QByteArray>> writes;
    std::vector<std::pair<qint64, QByteArray>> saved;  // the old bytes the writes replace
    bool touched = false;

    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }

    qint64 read(char *out, qint64 pos, qint64 size) const
    {
        if (pos < 0 || pos >= length)
            return 0;
        size = std::min(size, length - pos);
        std::memset(out, 0, size_t(size));
        const qint64 fromDisk = std::min(size, unchangedLength - pos);
        if (fromDisk > 0 && !readAll(fd, out, fromDisk, pos))
            return 0;
        auto it = regions.upper_bound(pos);
        if (it != regions.begin())
            --it;
        for (; it != regions.end() && it->first < pos + size; ++it) {
            const qint64 start = std::max(pos, it->first);
            const qint64 end = std::min(pos + size, it->first + it->second.size());
            if (start < end)
                std::memcpy(out + (start - pos), it->second.constData() + (start - it->first), size_t(end - start));
        }
        return size;
    }

    void write(const char *data, qint64 pos, qint64 size)
    {
        qint64 start = pos;
        qint64 end = pos + size;
        auto it = regions.upper_bound(pos);
        if (it != regions.begin() && std::prev(it)->first + std::prev(it)->second.size() >= pos)
            --it;
        auto first = it;
        for (; it != regions.end() && it->first <= end; ++it) {
            start = std::min(start, it->first);
            end = std::max(end, it->first + it->second.size());
        }
        QByteArray merged(qsizetype(end - start), '\0');
        for (auto r = first; r != it; ++r)
            std::memcpy(merged.data() + (r->first - start), r->second.constData(), size_t(r->second.size()));
        std::memcpy(merged.data() + (pos - start), data, size_t(size));
        regions.erase(first, it);
        regions.emplace(start, std::move(merged));
        length = std::max(length, end);
    }

    void cut(qint64 newLength)
    {
        if (newLength >= length)
            return;
        length = newLength;
        unchangedLength = std::min(unchangedLength, newLength);
        for (auto it = regions.begin(); it != regions.end();) {
            if (it->first >= newLength) {
                it = regions.erase(it);
            } else {
                if (it->first + it->second.size() > newLength)
                    it->second.truncate(qsizetype(newLength - it->first));
                ++it;
            }
        }
    }
};

struct DataSetChange::Open
{
    File *file = nullptr;
    FILE *real = nullptr;
    qint64 pos = 0;
};

struct DataSetChange::Lock
{
    int fd = -1;
    ~Lock()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

DataSetChange::File *fileOfChange(const QString &path)
{
    if (!tActive)
        return nullptr;
    return tActive->fileFor(path);
}

SAFile hookOpen(const char *filename, const char *access)
{
    const QString path = QFile::decodeName(filename);
    if (DataSetChange::File *file = fileOfChange(path))
        return reinterpret_cast<SAFile>(new DataSetChange::Open{file, nullptr, 0});
    const bool writing = std::strpbrk(access, "wa+") != nullptr;
    if (tActive && writing)
        return nullptr;  // a file outside the change is never written behind the journal's back
    FILE *real = std::fopen(filename, access);
    if (!real)
        return nullptr;
    return reinterpret_cast<SAFile>(new DataSetChange::Open{nullptr, real, 0});
}

DataSetChange::Open *handleOf(SAFile file)
{
    return reinterpret_cast<DataSetChange::Open *>(file);
}

SAOffset hookRead(void *p, SAOffset size, SAOffset count, SAFile file)
{
    auto *open = handleOf(file);
    if (open->real)
        return std::fread(p, size, count, open->real);
    if (size == 0)
        return 0;
    const qint64 got = open->file->read(static_cast<char *>(p), open->pos, qint64(size * count));
    open->pos += got;
    return SAOffset(got) / size;
}

SAOffset hookWrite(void *p, SAOffset size, SAOffset count, SAFile file)
{
    auto *open = handleOf(file);
    if (open->real)
        return std::fwrite(p, size, count, open->real);
    open->file->write(static_cast<const char *>(p), open->pos, qint64(size * count));
    open->pos += qint64(size * count);
    return count;
}

SAOffset hookSeek(SAFile file, SAOffset offset, int whence)
{
    auto *open = handleOf(file);
    if (open->real)
        return SAOffset(std::fseek(open->real, long(offset), whence));
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? open->pos : open->file->length;
    open->pos = base + qint64(offset);
    return 0;
}

SAOffset hookTell(SAFile file)
{
    auto *open = handleOf(file);
    return open->real ? SAOffset(std::ftell(open->real)) : SAOffset(open->pos);
}

int hookFlush(SAFile file)
{
    auto *open = handleOf(file);
    return open->real ? std::fflush(open->real) : 0;
}

int hookClose(SAFile file)
{
    auto *open = handleOf(file);
    const int result = open->real ? std::fclose(open->real) : 0;
    delete open;
    return result;
}

int hookRemove(const char *filename)
{
    if (tActive)
        return -1;
    return std::remove(filename);
}

} // namespace

SAHooks *shapefile::editHooks()
{
    thread_local SAHooks h = [] {
        SAHooks result = *hooks();
        result.FOpen = hookOpen;
        result.FRead = hookRead;
        result.FWrite = hookWrite;
        result.FSeek = hookSeek;
        result.FTell = hookTell;
        result.FFlush = hookFlush;
        result.FClose = hookClose;
        result.Remove = hookRemove;
        return result;
    }();
    return &h;
}

bool shapefile::cutToLength(const QString &path, qint64 length)
{
    if (DataSetChange::File *file = fileOfChange(path)) {
        file->cut(length);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

QString DataSetChange::journalName()
{
    return QStringLiteral("datasets.journal");
}

int DataSetChange::lockWaitMs()
{
    return lockWait();
}

void DataSetChange::setLockWaitMs(int ms)
{
    lockWait() = ms;
}

void DataSetChange::setFaultHook(std::function<int(const Step &)> hook)
{
    faultHook() = std::move(hook);
}

void DataSetChange::recover(const QString &folder)
{
    Lock lock;
    lock.fd = lockFolder(folder, true);
    rollBackJournal(folder);
}

DataSetChange::DataSetChange(std::vector<std::shared_ptr<DataSet>> dataSets)
    : mDataSets(std::move(dataSets))
{
    if (tActive)
        throw MapError(QStringLiteral("Another change of data sets is still open"));
    if (mDataSets.empty())
        throw MapError(QStringLiteral("A change needs at least one data set"));
    mFolder = QFileInfo(mDataSets.front()->shpPath()).absolutePath();
    for (const auto &data : mDataSets) {
        if (QFileInfo(data->shpPath()).absolutePath() != mFolder)
            throw MapError(QStringLiteral("The data sets %1 and %2 are not in one folder").arg(mDataSets.front()->Name(), data->Name()));
    }
    mLock = std::make_unique<Lock>();
    mLock->fd = lockFolder(mFolder, true);
    rollBackJournal(mFolder);

    for (const auto &data : mDataSets) {
        if (QString error = shapefile::checkShpShx(data->shpPath(), data->shxPath()); !error.isEmpty())
            throw MapError(error);
        for (const QString &path : {data->shpPath(), data->shxPath()}) {
            if (QString error = checkShapeLength(path); !error.isEmpty())
                throw MapError(error);
        }
        if (QString error = checkDbfLength(data->dbfPath()); !error.isEmpty())
            throw MapError(error);
        for (const QString &path : {data->shpPath(), data->shxPath(), data->dbfPath()}) {
            auto file = std::make_unique<File>();
            file->path = path;
            file->key = keyOf(path);
            file->fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            if (file->fd < 0)
                throw MapError(QStringLiteral("%1 cannot be opened for writing: %2").arg(nameOf(path), systemErrorText(errno)));
            struct stat status {};
            if (::fstat(file->fd, &status) != 0)
                throw MapError(QStringLiteral("%1 cannot be read: %2").arg(nameOf(path), systemErrorText(errno)));
            file->originalLength = file->unchangedLength = file->length = qint64(status.st_size);
            mFiles.push_back(std::move(file));
        }
    }
    tActive = this;
    tActiveFolder = mFolder;
}

DataSetChange::~DataSetChange()
{
    if (!mFinished && !mAbandoned)
        finish();
    if (tActive == this) {
        tActive = nullptr;
        tActiveFolder.clear();
    }
    mFiles.clear();
    mLock.reset();
    if (mCommitted || mAbandoned)
        return;
    // What the edits changed in memory is read again from the files, which hold none of it.
    for (const auto &data : mDataSets) {
        try {
            data->readAgain();
        } catch (const MapError &) {
            // It counts as changed on disk now, so whoever uses it next reads it again or reports.
        }
    }
}

DataSetChange *DataSetChange::activeFor(const DataSet *dataSet)
{
    return tActive && tActive->holds(dataSet) ? tActive : nullptr;
}

bool DataSetChange::holds(const DataSet *dataSet) const
{
    for (const auto &data : mDataSets) {
        if (data.get() == dataSet)
            return true;
    }
    return false;
}

DataSetChange::File *DataSetChange::fileFor(const QString &path) const
{
    if (mFinished)
        return nullptr;
    const QString key = keyOf(path);
    for (const auto &file : mFiles) {
        if (file->key == key)
            return file.get();
    }
    return nullptr;
}

void DataSetChange::finish()
{
    mFinished = true;
    if (tActive == this) {
        tActive = nullptr;
        tActiveFolder.clear();
    }
}

void DataSetChange::commit()
{
    if (mFinished)
        throw MapError(QStringLiteral("The change of %1 is over").arg(mDataSets.front()->Name()));
    finish();

    // What actually differs from the disk, in runs: shapelib rewrites whole headers and the whole
    // .shx index on every close, most of it unchanged.
    std::vector<JournalFile> journalFiles;
    std::vector<JournalRegion> saved;
    for (const auto &file : mFiles) {
        for (const auto &[offset, bytes] : file->regions) {
            QByteArray old(bytes.size(), '\0');
            const qint64 onDisk = std::max<qint64>(0, std::min<qint64>(bytes.size(), file->unchangedLength - offset));
            if (onDisk > 0 && !readAll(file->fd, old.data(), onDisk, offset))
                throw MapError(QStringLiteral("%1 cannot be read: %2").arg(nameOf(file->path), systemErrorText(errno ? errno : EIO)));
            constexpr qint64 kJoin = 32;  // differences closer than this are written as one run
            qint64 i = 0;
            const qint64 n = bytes.size();
            while (i < n) {
                if (i < onDisk && bytes[i] == old[i]) {
                    ++i;
                    continue;
                }
                qint64 end = i + 1, same = 0;
                for (qint64 j = i + 1; j < n; ++j) {
                    if (j < onDisk && bytes[j] == old[j]) {
                        if (++same >= kJoin)
                            break;
                    } else {
                        same = 0;
                        end = j + 1;
                    }
                }
                file->writes.emplace_back(offset + i, bytes.mid(qsizetype(i), qsizetype(end - i)));
                i = end;
            }
        }
        file->touched = !file->writes.empty() || file->length != file->originalLength;
        if (!file->touched)
            continue;
        const int index = int(journalFiles.size());
        journalFiles.push_back({nameOf(file->path), file->originalLength});
        for (const auto &[offset, bytes] : file->writes) {
            const qint64 keep = std::min<qint64>(bytes.size(), file->originalLength - offset);
            if (keep <= 0)
                continue;
            QByteArray old(qsizetype(keep), '\0');
            if (!readAll(file->fd, old.data(), keep, offset))
                throw MapError(QStringLiteral("%1 cannot be read: %2").arg(nameOf(file->path), systemErrorText(errno ? errno : EIO)));
            file->saved.emplace_back(offset, old);
            saved.push_back({index, offset, std::move(old)});
        }
    }
    if (journalFiles.empty()) {
        mCommitted = true;
        return;
    }

    const QString journalPath = QDir(mFolder).filePath(journalName());
    const QString journal = journalName();
    try {
        // 1. The journal, on disk before any data file is touched.
        const QByteArray bytes = encodeJournal(journalFiles, saved);
        const int fd = ::open(QFile::encodeName(journalPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            throw MapError(QStringLiteral("%1 cannot be written: %2").arg(journal, systemErrorText(errno)));
        int error = 0;
        constexpr qint64 kChunk = 1 << 20;
        try {
            for (qint64 pos = 0; !error && pos < bytes.size(); pos += kChunk) {
                const qint64 size = std::min<qint64>(kChunk, bytes.size() - pos);
                error = step(Step::JournalWrite, journal, [&] { return writeAll(fd, bytes.constData() + pos, size, -1); });
            }
            if (!error)
                error = step(Step::JournalSync, journal, [&] { return syncFd(fd); });
        } catch (const AbandonedChange &) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0 && !error)
            error = errno;
        if (!error)
            error = step(Step::FolderSync, journal, [&] { return syncFolder(mFolder); });
        if (error) {
            ::unlink(QFile::encodeName(journalPath).constData());
            throw MapError(QStringLiteral("%1 cannot be written: %2").arg(journal, systemErrorText(error)));
        }

        // 2. The data files, every write checked, then flushed.
        int touched = 0;
        for (const auto &file : mFiles) {
            if (!file->touched)
                continue;
            ++touched;
            const QString name = nameOf(file->path);
            for (const auto &write : file->writes) {
                if (!error) {
                    error = step(Step::FileWrite, name, [&] {
                        return writeAll(file->fd, write.second.constData(), write.second.size(), write.first);
                    });
                }
            }
            if (!error && file->length != file->originalLength) {
                error = step(Step::FileResize, name, [&] {
                    return ::ftruncate(file->fd, off_t(file->length)) == 0 ? 0 : errno;
                });
            }
            if (error) {
                const QString message = QStringLiteral("%1 cannot be written: %2").arg(name, systemErrorText(error));
                rollBackWritten(touched);
                throw MapError(message);
            }
        }
        for (const auto &file : mFiles) {
            if (!file->touched)
                continue;
            error = step(Step::FileSync, nameOf(file->path), [&] { return syncFd(file->fd); });
            if (error) {
                const QString message = QStringLiteral("%1 cannot be written: %2").arg(nameOf(file->path), systemErrorText(error));
                rollBackWritten(touched);
                throw MapError(message);
            }
        }

        // 3. Removing the journal is the commit.
        error = step(Step::JournalRemove, journal, [&] {
            return ::unlink(QFile::encodeName(journalPath).constData()) == 0 ? 0 : errno;
        });
        if (error) {
            const QString message = QStringLiteral("%1 cannot be removed: %2").arg(journal, systemErrorText(error));
            rollBackWritten(touched);
            throw MapError(message);
        }
        step(Step::FolderSync, journal, [&] { return syncFolder(mFolder); });
    } catch (const AbandonedChange &) {
        mAbandoned = true;
        throw MapError(QStringLiteral("The change of %1 was abandoned").arg(mDataSets.front()->Name()));
    }
    mCommitted = true;
    for (const auto &data : mDataSets)
        data->rememberFileStamps();
}

void DataSetChange::rollBackWritten(int filesTouched)
{
    // Only the files written so far are put back: the others still hold their old bytes. The
    // journal stays until they are back; if one cannot be put back now, the next opening of the
    // folder's data sets rolls back from it.
    int done = 0;
    for (const auto &file : mFiles) {
        if (!file->touched)
            continue;
        if (done++ == filesTouched)
            break;
        int error = 0;
        for (const auto &[offset, bytes] : file->saved) {
            if (!error)
                error = writeAll(file->fd, bytes.constData(), bytes.size(), offset);
        }
        if (!error && ::ftruncate(file->fd, off_t(file->originalLength)) != 0)
            error = errno;
        if (!error)
            error = syncFd(file->fd);
        if (error) {
            throw MapError(QStringLiteral("%1 cannot be put back as it was: %2; it will be taken back when the data "
                                          "sets are next opened")
                               .arg(nameOf(file->path), systemErrorText(error)));
        }
    }
    const QString journalPath = QDir(mFolder).filePath(journalName());
    if (::unlink(QFile::encodeName(journalPath).constData()) != 0 && errno != ENOENT) {
        throw MapError(QStringLiteral("%1 cannot be removed: %2; the change will be taken back when the data sets "
                                      "are next opened")
                           .arg(journalName(), systemErrorText(errno)));
    }
    syncFolder(mFolder);
}

// ---------------------------------------------------------------------------------------------

DataSetReadLock::DataSetReadLock(const QString &folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (tActive && QDir::cleanPath(absolute) == QDir::cleanPath(tActiveFolder))
        return;  // this thread's own change holds the folder
    for (int attempt = 0; attempt < 3; ++attempt) {
        mFd = lockFolder(absolute, false);
        if (!QFileInfo::exists(QDir(absolute).filePath(DataSetChange::journalName())))
            return;
        ::close(mFd);
        mFd = -1;
        DataSetChange::recover(absolute);
    }
    throw MapError(QStringLiteral("The data sets in %1 keep being changed; try again in a moment")
                       .arg(QDir::toNativeSeparators(absolute)));
}

DataSetReadLock::~DataSetReadLock()
{
    if (mFd >= 0)
        ::close(mFd);
}

} // namespace korvis::map
