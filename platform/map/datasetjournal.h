#pragma once

// The rollback journal of a change of data sets (`datasets.journal` in their folder): its format,
// writing it, and reading one left behind, which is data from outside like any other file. Used
// by DataSetChange; not part of the public interface.
//
// Format, all numbers little-endian: the 16-byte magic text; the number of files (4 bytes), each
// with its name's length (4), its name and its length before the change (8); the number of saved
// regions (4), each with its file's index (4), offset (8), length (4) and the bytes it held before
// the change; then an FNV-1a checksum (8) of everything before it. The regions of a file follow
// one another in ascending order without overlapping, the files in their order; a file the
// change shortens has its lost end among them, so that a rollback puts back every byte.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace korvis::map::journal {

/// The journal's file name in the data sets' folder.
QString fileName();

struct FileEntry
{
    QString name;        // in the folder, no path
    qint64 length = 0;   // before the change
};
struct Region
{
    int file = 0;        // index into the files
    qint64 offset = 0;
    QByteArray bytes;    // as they were before the change
};

/// The journal's bytes for these files and regions.
QByteArray encode(const std::vector<FileEntry> &files, const std::vector<Region> &regions);

/// Whether anything of the journal's name is in the folder (a link or any other kind of file too).
bool present(const QString &folder);

/// Puts the data sets of `folder` back as its journal recorded them and removes the journal;
/// nothing when there is none, and a journal cut short while it was written (no data file was
/// touched then) is only removed. The caller holds the folder's lock exclusively.
///
/// A journal that is not sound is refused before anything is written: a link, a FIFO or device, a
/// file larger than any change of the folder's data sets can leave, a damaged one, one naming
/// anything but a data set's .shp, .shx or .dbf in the folder (a link, a file with other links,
/// another file, one named twice, a data set no change of this program touches), giving a length
/// or region that the file and the journal cannot account for, or putting back more of a file
/// than one change of one record moves. The
/// refusal is noted for the folder (see `refusal`) and thrown as MapError; the journal and the
/// data sets are left as they are.
void rollBack(const QString &folder);

/// The data sets (names without extension, in any case) that this program's changes may touch,
/// and so the only ones whose files a journal may name; empty, as at first, allows every data set.
void setChangeable(const QStringList &dataSets);
/// Whether a change of this program may touch the data set of that name.
bool changeable(const QString &dataSet);

/// Notes that the folder's journal is left as it is for `reason` (say, the folder cannot be
/// locked), with `advice` on what to do, and returns the message that says so.
[[nodiscard]] QString refuse(const QString &folder, const QString &reason, const QString &advice);
/// What to do about a journal that is left because the folder cannot be locked.
QString lockAdvice();
/// The message of the refusal of the journal now in the folder, or empty when there is none or it
/// was not refused (or was replaced since).
QString refusal(const QString &folder);
/// Whether the journal now in the folder was refused for what it holds (looking at it again
/// tells nothing new), not for a lock or a write that may succeed later.
bool refusedForGood(const QString &folder);
/// The message of a refused journal of the folder the first time it is asked for in this process;
/// empty afterwards, and when nothing was refused.
QString takeNotice(const QString &folder);

} // namespace korvis::map::journal
