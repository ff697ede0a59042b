#pragma once

// One change of a set of data sets, all or nothing over every file they hold.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace korvis::data {
class FolderLock;
}

namespace korvis::map {

class DataSet;

/**
 * A set of data sets of one folder changed together, as one unit over all their files, with a
 * rollback journal beside them.
 *
 * While the change is open, the edits of its data sets (`addFeature`, `updateFeature`,
 * `deleteFeature`, `restoreFeature`) write nothing to disk: shapelib's writes are kept in memory.
 * `commit` then writes the journal (each file's length, the original bytes of every region about
 * to be overwritten and, for a file the change shortens, all of its old end) and flushes it to
 * disk, writes the regions, checking every write, flushes the files and deletes the journal: that
 * deletion is the commit. A failure at any step puts back what was written, byte for byte, and
 * throws MapError naming the file; a change left unfinished (the program killed, the machine
 * stopped) leaves the journal, and whoever opens a data set of the folder next rolls it back first.
 * Either way every data set of the change holds all of it or none of it, to the byte.
 *
 * A journal found in the folder is read as data from outside (see datasetjournal.h): one that is
 * not sound is left as it is, with the data sets beside it; they are then read as they are and
 * refused to any change, and `takeJournalNotice` gives the one message that says so.
 *
 * The folder's lock (data::FolderLock, a byte-range lock on a file in the folder) is held
 * exclusively for the whole change and for a rollback, neither of which is ever made without it;
 * opening a data set takes it shared while the files are read, so nothing reads the files while a
 * change is being written. Only one change per folder runs at a time.
 *
 * Beginning a change checks every file's size against its header (the .shp and .shx lengths they
 * declare, the .shx entries inside the .shp, the .dbf's header length + records × record length,
 * with or without one end-of-file byte) and refuses a file that disagrees, naming it.
 *
 * Another program's change may have been committed while this one waited for the lock: once the
 * lock is held, a data set whose files differ from what it read or wrote is read again in place
 * (DataSet keeps every record's index across appends and deletions), so the change is made on the
 * files as they are. Only an edit of a record that other program deleted or changed is refused.
 *
 * Destroying an uncommitted change drops what it kept and reads its data sets again from their
 * files, so memory and files agree once more. An edit of a data set outside any change is a
 * change of that data set alone. Used on one thread; the change belongs to the thread that
 * began it.
 */
class DataSetChange
{
public:
    /// Begins the change: takes the folder's lock (waiting for this process's other threads, then
    /// up to lockWaitMs() for other programs), rolls back a journal left behind and checks the
    /// files. Throws MapError naming the file that refuses, when the lock is not had, when a journal
    /// is refused, or when the data sets are not of one folder or another change is open on this
    /// thread.
    explicit DataSetChange(std::vector<std::shared_ptr<DataSet>> dataSets);
    /// Without a commit, takes the change back (see above).
    ~DataSetChange();
    DataSetChange(const DataSetChange &) = delete;
    DataSetChange &operator=(const DataSetChange &) = delete;

    /// Writes the change through the journal. Throws MapError naming the file that failed, with
    /// every file as before; the change is then over (destroying it reads the data sets again).
    void commit();

    /// The change open on this thread that holds the data set, or null when none does.
    static DataSetChange *activeFor(const DataSet *dataSet);
    bool holds(const DataSet *dataSet) const;

    /// Throws MapError when this change read `dataSet` again as another program left it and that
    /// program deleted or changed record `index` meanwhile. Asked before each edit of a record; a
    /// record that passes is this change's own from then on.
    void refuseRecordChangedMeanwhile(const DataSet &dataSet, int index);

    struct File;
    /// The change's view of one of its files (by path), or null when the file is not one of them.
    File *fileFor(const QString &path) const;

    /// The journal's file name in the data sets' folder.
    static QString journalName();
    /// Rolls back a journal left in `folder`, taking the folder's lock exclusively for it (never
    /// without it). Throws MapError when the lock is not had or the journal is refused or cannot be
    /// rolled back; a refusal is noted for the folder (see takeJournalNotice).
    static void recover(const QString &folder);
    /// The message about a journal of `folder` that was left as it is (refused, or not rolled back),
    /// the first time it is asked for in this process; empty afterwards and when there was none.
    /// A program shows it once at its start, however many data sets it opened.
    static QString takeJournalNotice(const QString &folder);

    /// The data sets (names without extension, in any case) that this program changes: a change of
    /// any other is refused, and a journal naming a file of any other is left as it is (see
    /// datasetjournal.h). Empty, as at first, allows every data set. Set once at the start.
    static void setChangeableDataSets(const QStringList &names);

    /// How long the folder's lock is waited for, when another program holds it, before the change or
    /// the opening is refused: ten seconds unless set (tests set less).
    static int lockWaitMs();
    static void setLockWaitMs(int ms);

    /// A file-changing step of a commit, for tests that stop a change at each one in turn.
    struct Step
    {
        enum Kind {
            JournalWrite, JournalSync, FolderSync, FileWrite, FileResize, FileSync, JournalRemove,
            // After a failed step, putting back what was written: a file's old bytes, its old
            // length, its flush. One that fails leaves the journal for the next opening.
            PutBackWrite, PutBackResize, PutBackSync
        };
        Kind kind;
        QString file;  // the file's name (no folder)
    };
    /// What a fault hook asks for at a step: go on, fail the step with an error number (EIO,
    /// ENOSPC, EFBIG…), or abandon the change there as a killed program would (nothing more is
    /// written or removed, and the change throws).
    struct Fault
    {
        static constexpr int Abandon = -1;
    };
    /// Test seam: called before every file-changing step of every commit; returns 0 to go on, an
    /// error number, or Fault::Abandon. An empty function removes the hook.
    static void setFaultHook(std::function<int(const Step &)> hook);

    struct Open;

private:
    /// Puts back what the commit wrote and throws MapError with `failure` (and why putting back
    /// failed, when it did).
    [[noreturn]] void putBackAndThrow(const QString &failure);
    // The steps of a commit once its journal is on disk; one that fails puts back what was
    // written and throws.
    void writeFiles();
    void syncFiles();
    void removeJournal();
    void rollBackWritten();
    void finish();

    std::vector<std::shared_ptr<DataSet>> mDataSets;
    QString mFolder;
    std::vector<std::unique_ptr<File>> mFiles;
    std::unique_ptr<data::FolderLock> mLock;
    /// What each data set read again at the beginning held before (see refuseRecordChangedMeanwhile).
    struct ReadAgain
    {
        const DataSet *dataSet;
        std::shared_ptr<const DataSet> before;
        std::vector<int> passed;  // records checked once, edited by this change since
    };
    std::vector<ReadAgain> mReadAgain;
    bool mCommitted = false;
    bool mFinished = false;
    bool mAbandoned = false;
};

/// Holds the folder's lock shared while a data set's files are read, after rolling back a journal
/// left there. Waits as long as this process's other threads hold the lock (a rollback takes as
/// long as it needs) and up to DataSetChange::lockWaitMs() for another program; throws MapError
/// when another program keeps it longer. A journal that is refused leaves the files to be read as
/// they are.
class DataSetReadLock
{
public:
    explicit DataSetReadLock(const QString &folder);
    ~DataSetReadLock();
    DataSetReadLock(const DataSetReadLock &) = delete;
    DataSetReadLock &operator=(const DataSetReadLock &) = delete;

private:
    std::unique_ptr<data::FolderLock> mLock;
};

} // namespace korvis::map
