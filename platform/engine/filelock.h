#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace korvis::engine {

/**
 * The use lock of a database file: an OS lock that every program holds shared for as long as it has
 * the file open, and that a compaction holds exclusively from its in-use test until the compacted
 * copy has replaced the file. It is an open-file-description lock on one byte of the range SQLite
 * keeps for locks but never takes itself, so it neither disturbs SQLite's own locking nor is lost
 * when SQLite closes one of its descriptors. It works across accounts (reading the file is enough
 * for the shared lock) and on folders shared over the network where the file system passes locks on.
 *
 * Within one process all use locks of one file share one descriptor. Closing any descriptor of a
 * file drops every SQLite lock this process holds on it, so a descriptor is closed only when the
 * kernel shows no lock of this process in SQLite's range; otherwise it is kept and closed at a later
 * use of the engine's locks.
 */
class FileUseLock
{
public:
    struct Entry;

    /// The shared lock on the file (links followed). While a compaction holds the file the call
    /// waits, telling the wait observer first, until the compacted file is in place, and then holds
    /// the new file; after waitLimitMs() it throws an EngineError naming the file. A file this
    /// account cannot open for reading yields no lock (SQLite reports the file itself).
    static std::shared_ptr<FileUseLock> shared(const QString &path);

    /// How an exclusive attempt ended.
    enum class Exclusive { Taken, InUse, NotWritable };
    /// Tries the exclusive lock without waiting. Refused (InUse) while any program, this one
    /// included, holds the file open through the engine. NotWritable when this account cannot open
    /// the file for writing (the exclusive lock needs that). On Taken, `lock` holds it.
    static Exclusive exclusive(const QString &path, std::unique_ptr<FileUseLock> &lock);

    ~FileUseLock();
    FileUseLock(const FileUseLock &) = delete;
    FileUseLock &operator=(const FileUseLock &) = delete;

    /// Whether the file at `path` is still the one this lock holds (it was not replaced).
    bool holds(const QString &path) const;

    /// How long shared() waits for a compaction to end; two minutes unless set (tests set less).
    static int waitLimitMs();
    static void setWaitLimitMs(int ms);
    /// Called with the file name when shared() begins to wait (the programs show the hourglass
    /// around start-up already; tests learn that a program is waiting).
    static void setWaitObserver(std::function<void(const QString &path)> observer);

    FileUseLock(std::shared_ptr<Entry> entry, bool exclusive);

private:
    std::shared_ptr<Entry> mEntry; // the process's descriptor of the file
    bool mExclusive = false;
};

/// Lets a write beyond the file-size limit fail with an error the engine reports, instead of the
/// signal ending the program without a word. The programs call it at start.
void reportFileSizeLimitAsError();

} // namespace korvis::engine
