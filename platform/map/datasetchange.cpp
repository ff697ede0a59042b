// A change of data sets: its beginning (the folder's lock, a journal left behind, the files'
// lengths), its commit through the journal, putting back what a failed commit wrote, and the lock
// held while a data set's files are read.

#include "datasetchange.h"

#include "dataset.h"
#include "datasetchangefile.h"
#include "datasetjournal.h"
#include "fileheaders.h"
#include "fileio.h"
#include "maperror.h"
#include "shapefileio.h"

#include "platform/common/systemerror.h"
#include "platform/data/folderlock.h"
#include "platform/data/folderread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

/// What the journal of a commit holds: the files it touches and the old bytes of their regions.
struct JournalContents
{
    std::vector<journal::FileEntry> files;
    std::vector<journal::Region> regions;
};

/// Reads the old bytes at `offset` for the journal; throws MapError naming the file.
void readOld(const DataSetChange::File &file, char *out, qint64 size, qint64 offset)
{
    if (!fileio::readAll(file.fd, out, size, offset))
        throw MapError(QStringLiteral("%1 cannot be read: %2").arg(nameOf(file.path), systemErrorText(errno ? errno : EIO)));
}

/// Fills the file's writes with what actually differs from the disk, in runs: shapelib rewrites
/// whole headers and the whole .shx index on every close, most of it unchanged.
void findWrites(DataSetChange::File &file)
{
    for (const auto &[offset, bytes] : file.regions) {
        QByteArray old(bytes.size(), '\0');
        const qint64 onDisk = std::max<qint64>(0, std::min<qint64>(bytes.size(), file.unchangedLength - offset));
        if (onDisk > 0)
            readOld(file, old.data(), onDisk, offset);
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
            file.writes.push_back({offset + i, bytes.mid(qsizetype(i), qsizetype(end - i)), {}, 0});
            i = end;
        }
    }
    file.touched = !file.writes.empty() || file.length != file.originalLength;
}

/// Adds a touched file to the journal with the old bytes of every run within its old length and,
/// for a file the change shortens, all of its old end: a rollback then puts back every byte.
void keepOldBytes(DataSetChange::File &file, JournalContents &contents)
{
    const int index = int(contents.files.size());
    contents.files.push_back({nameOf(file.path), file.originalLength});
    for (DataSetChange::File::Write &write : file.writes) {
        const qint64 keep = std::min<qint64>(write.bytes.size(), file.originalLength - write.offset);
        if (keep <= 0)
            continue;
        write.old = QByteArray(qsizetype(keep), '\0');
        readOld(file, write.old.data(), keep, write.offset);
        contents.regions.push_back({index, write.offset, write.old});
    }
    if (file.length < file.originalLength) {
        file.tail = QByteArray(qsizetype(file.originalLength - file.length), '\0');
        readOld(file, file.tail.data(), file.tail.size(), file.length);
        contents.regions.push_back({index, file.length, file.tail});
    }
}

/// Writes the journal into the folder and flushes it and the folder, before any data file is
/// touched. A journal that cannot be written whole is removed, and MapError names it.
void writeJournal(const QString &folder, const QByteArray &bytes)
{
    // The rollback at the change's beginning removed any journal; what stands there now is not
    // written through.
    const QString journal = journal::fileName();
    const QString journalPath = QDir(folder).filePath(journal);
    const int fd = ::open(QFile::encodeName(journalPath).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw MapError(QStringLiteral("%1 cannot be written: %2").arg(journal, systemErrorText(errno)));
    int error = 0;
    constexpr qint64 kChunk = 1 << 20;
    try {
        for (qint64 pos = 0; !error && pos < bytes.size(); pos += kChunk) {
            const qint64 size = std::min<qint64>(kChunk, bytes.size() - pos);
            error = step(DataSetChange::Step::JournalWrite, journal,
                         [&] { return fileio::writeAll(fd, bytes.constData() + pos, size, pos); });
        }
        if (!error)
            error = step(DataSetChange::Step::JournalSync, journal, [&] { return fileio::syncFd(fd); });
    } catch (const AbandonedChange &) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error)
        error = step(DataSetChange::Step::FolderSync, journal, [&] { return fileio::syncFolder(folder); });
    if (error) {
        ::unlink(QFile::encodeName(journalPath).constData());
        throw MapError(QStringLiteral("%1 cannot be written: %2").arg(journal, systemErrorText(error)));
    }
}

/// The folder's lock taken exclusively for a change or a rollback; throws MapError when it is not
/// had (a change or a rollback is never made without it).
std::unique_ptr<data::FolderLock> lockForChange(const QString &folder)
{
    auto lock = std::make_unique<data::FolderLock>(folder, data::FolderLock::Mode::Exclusive, lockWait());
    if (!lock->held() && !lock->busy())
        throw MapError(QStringLiteral("%1; the data sets in it are not changed without it").arg(lock->error()));
    if (!lock->held())
        throw MapError(lock->error());
    return lock;
}

/// Opens a data set's file for writing once it is seen to be the data set's own: a regular file
/// with no other link to it, looked at before it is opened (a device or FIFO is never opened for
/// writing) and the same file once open. A link of either kind would let a change write outside
/// the folder.
int openOwnFileForWriting(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    fileio::FdCloser looked{::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    struct stat before {};
    if (looked.fd < 0 || ::fstat(looked.fd, &before) != 0)
        throw MapError(QStringLiteral("%1 cannot be opened for writing: %2").arg(nameOf(path), systemErrorText(errno)));
    const auto refuse = [&](const QString &why) {
        return MapError(QStringLiteral("%1 is not changed: %2").arg(nameOf(path), why));
    };
    if (!S_ISREG(before.st_mode))
        throw refuse(S_ISLNK(before.st_mode) ? QStringLiteral("it is a link") : QStringLiteral("it is not a regular file"));
    if (before.st_nlink != 1)
        throw refuse(QStringLiteral("other names link to it, so it is not this folder's own"));
    const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw MapError(QStringLiteral("%1 cannot be opened for writing: %2").arg(nameOf(path), systemErrorText(errno)));
    struct stat after {};
    if (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino || after.st_nlink != 1) {
        ::close(fd);
        throw refuse(QStringLiteral("it was replaced while it was opened"));
    }
    // Back to blocking writes, as every other write of a change is.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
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
    const qint64 declared = fileheaders::declaredShapeFileLength(header.constData());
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
    const fileheaders::TableLayout layout(header.constData());
    const qint64 expected = layout.length();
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
        .arg(nameOf(path)).arg(size).arg(layout.records).arg(layout.recordBytes).arg(layout.headerBytes);
}

// Every reader of the folder's files, the engine's dBASE tables too, settles its journal first as
// a data set's opening does.
[[maybe_unused]] const bool kReadersSettleJournals = [] {
    data::FolderRead::setSettler([](const QString &folder, QString *error) -> std::shared_ptr<void> {
        try {
            return std::make_shared<DataSetReadLock>(folder);
        } catch (const MapError &failure) {
            *error = failure.message();
            return nullptr;
        }
    });
    return true;
}();

} // namespace

namespace changefiles {

bool changeOpen()
{
    return tActive != nullptr;
}

DataSetChange::File *fileOfOpenChange(const QString &path)
{
    return tActive ? tActive->fileFor(path) : nullptr;
}

} // namespace changefiles

// ---------------------------------------------------------------------------------------------

QString DataSetChange::journalName()
{
    return journal::fileName();
}

int DataSetChange::lockWaitMs()
{
    return lockWait();
}

void DataSetChange::setLockWaitMs(int ms)
{
    lockWait() = ms;
}

void DataSetChange::setChangeableDataSets(const QStringList &names)
{
    journal::setChangeable(names);
}

void DataSetChange::setFaultHook(std::function<int(const Step &)> hook)
{
    faultHook() = std::move(hook);
}

void DataSetChange::recover(const QString &folder)
{
    const data::FolderLock lock(folder, data::FolderLock::Mode::Exclusive, lockWait());
    if (!lock.held()) {
        if (lock.busy())
            throw MapError(lock.error());
        if (!journal::present(folder))
            return;
        // Never rolled back without the lock: a change may be under way in another program.
        throw MapError(journal::refuse(folder, QStringLiteral("it is not taken back without the folder's lock (%1)")
                                                   .arg(lock.error()),
                                       journal::lockAdvice()));
    }
    journal::rollBack(folder);
}

QString DataSetChange::takeJournalNotice(const QString &folder)
{
    return journal::takeNotice(folder);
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
        if (!journal::changeable(QFileInfo(data->shpPath()).completeBaseName()))
            throw MapError(QStringLiteral("The data set %1 is not one this program changes").arg(data->Name()));
    }
    mLock = lockForChange(mFolder);
    journal::rollBack(mFolder);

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
            file->fd = openOwnFileForWriting(path);
            struct stat status {};
            if (::fstat(file->fd, &status) != 0)
                throw MapError(QStringLiteral("%1 cannot be read: %2").arg(nameOf(path), systemErrorText(errno)));
            file->originalLength = file->unchangedLength = file->length = qint64(status.st_size);
            mFiles.push_back(std::move(file));
        }
    }
    // What another program committed while this one waited for the lock is taken as it is now, so
    // that this change adds to it instead of refusing it or writing over it.
    for (const auto &data : mDataSets) {
        if (auto before = data->followOtherProgram())
            mReadAgain.push_back({data.get(), std::move(before), {}});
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

void DataSetChange::refuseRecordChangedMeanwhile(const DataSet &dataSet, int index)
{
    for (ReadAgain &readAgain : mReadAgain) {
        // A record the other program appended was not known before: nobody's own yet.
        if (readAgain.dataSet != &dataSet || index < 0 || index >= readAgain.before->featureCount()
            || index >= dataSet.featureCount())
            continue;
        if (std::find(readAgain.passed.begin(), readAgain.passed.end(), index) != readAgain.passed.end())
            return;
        if (!dataSet.sameRecordAs(*readAgain.before, index)) {
            const bool deleted = dataSet.isDeleted(index) && !readAgain.before->isDeleted(index);
            throw MapError(QStringLiteral("record %1 of %2 was %3 by another program in the meantime")
                               .arg(DataSet::recordNumberOf(index))
                               .arg(dataSet.Name(), deleted ? QStringLiteral("deleted") : QStringLiteral("changed")));
        }
        readAgain.passed.push_back(index);
    }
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

    JournalContents contents;
    for (const auto &file : mFiles) {
        findWrites(*file);
        if (file->touched)
            keepOldBytes(*file, contents);
    }
    if (contents.files.empty()) {
        mCommitted = true;
        return;
    }
    try {
        writeJournal(mFolder, journal::encode(contents.files, contents.regions));
        writeFiles();
        syncFiles();
        removeJournal();
    } catch (const AbandonedChange &) {
        mAbandoned = true;
        throw MapError(QStringLiteral("The change of %1 was abandoned").arg(mDataSets.front()->Name()));
    }
    mCommitted = true;
    for (const auto &data : mDataSets)
        data->rememberFileStamps();
}

void DataSetChange::writeFiles()
{
    for (const auto &file : mFiles) {
        if (!file->touched)
            continue;
        const QString name = nameOf(file->path);
        int error = 0;
        for (File::Write &write : file->writes) {
            if (!error) {
                error = step(Step::FileWrite, name, [&] {
                    return fileio::writeAll(file->fd, write.bytes.constData(), write.bytes.size(), write.offset, &write.done);
                });
            }
        }
        if (!error && file->length != file->originalLength) {
            error = step(Step::FileResize, name, [&] {
                file->resized = true;
                return ::ftruncate(file->fd, off_t(file->length)) == 0 ? 0 : errno;
            });
        }
        if (error)
            putBackAndThrow(QStringLiteral("%1 cannot be written: %2").arg(name, systemErrorText(error)));
    }
}

void DataSetChange::syncFiles()
{
    for (const auto &file : mFiles) {
        if (!file->touched)
            continue;
        const int error = step(Step::FileSync, nameOf(file->path), [&] { return fileio::syncFd(file->fd); });
        if (error)
            putBackAndThrow(QStringLiteral("%1 cannot be written: %2").arg(nameOf(file->path), systemErrorText(error)));
    }
}

void DataSetChange::removeJournal()
{
    // Removing the journal is the commit.
    const QString journal = journalName();
    const QString journalPath = QDir(mFolder).filePath(journal);
    const int error = step(Step::JournalRemove, journal, [&] {
        return ::unlink(QFile::encodeName(journalPath).constData()) == 0 ? 0 : errno;
    });
    if (error)
        putBackAndThrow(QStringLiteral("%1 cannot be removed: %2").arg(journal, systemErrorText(error)));
    step(Step::FolderSync, journal, [&] { return fileio::syncFolder(mFolder); });
}

void DataSetChange::putBackAndThrow(const QString &failure)
{
    try {
        rollBackWritten();
    } catch (const MapError &notPutBack) {
        throw MapError(QStringLiteral("%1; %2").arg(failure, notPutBack.message()));
    }
    throw MapError(failure);
}

void DataSetChange::rollBackWritten()
{
    // Only what was written is put back: the old bytes of each run as far as it got, the old end of
    // a file that was shortened, and the old length of a file whose length changed. A file the
    // commit never reached is not touched at all. The journal stays until every file is back; if
    // one cannot be put back now, the next opening of the folder's data sets rolls back from it.
    for (const auto &file : mFiles) {
        if (!file->touched)
            continue;
        const QString name = nameOf(file->path);
        int error = 0;
        bool changed = file->resized;
        bool longer = false;
        for (const File::Write &write : file->writes) {
            if (write.done == 0)
                continue;
            changed = true;
            longer = longer || write.offset + write.done > file->originalLength;
            const qint64 back = std::min<qint64>(write.done, write.old.size());
            if (!error && back > 0) {
                error = step(Step::PutBackWrite, name,
                             [&] { return fileio::writeAll(file->fd, write.old.constData(), back, write.offset); });
            }
        }
        if (!changed)
            continue;
        if (!error && file->resized && !file->tail.isEmpty()) {
            error = step(Step::PutBackWrite, name, [&] {
                return fileio::writeAll(file->fd, file->tail.constData(), file->tail.size(), file->length);
            });
        }
        if (!error && (file->resized || longer)) {
            error = step(Step::PutBackResize, name,
                         [&] { return ::ftruncate(file->fd, off_t(file->originalLength)) == 0 ? 0 : errno; });
        }
        if (!error)
            error = step(Step::PutBackSync, name, [&] { return fileio::syncFd(file->fd); });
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
    fileio::syncFolder(mFolder);
}

// ---------------------------------------------------------------------------------------------

DataSetReadLock::DataSetReadLock(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (tActive && absolute == QDir::cleanPath(tActiveFolder))
        return;  // this thread's own change holds the folder
    const auto lockShared = [&] {
        // Another program's change is waited for (up to the lock wait); a folder that cannot be
        // locked at all is read without the lock, as nothing can be changed under it either.
        mLock = std::make_unique<data::FolderLock>(absolute, data::FolderLock::Mode::Shared, lockWait());
        if (mLock->busy())
            throw MapError(mLock->error());
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        lockShared();
        if (!journal::present(absolute) || journal::refusedForGood(absolute))
            return;
        mLock.reset();
        try {
            DataSetChange::recover(absolute);
            continue;
        } catch (const MapError &) {
            if (journal::refusal(absolute).isEmpty())
                throw;
        }
        // Left as it is (the program says so once): the files are read as they are.
        lockShared();
        return;
    }
    throw MapError(QStringLiteral("The data sets in %1 keep being changed; try again in a moment")
                       .arg(QDir::toNativeSeparators(absolute)));
}

DataSetReadLock::~DataSetReadLock() = default;

} // namespace korvis::map
