#pragma once

// Reading and writing files by descriptor, every call checked and retried when interrupted: what
// the change of data sets, its journal and the change's files in memory share. Not part of the
// public interface.

#include <QString>
#include <QtGlobal>

namespace korvis::map::fileio {

/// Writes all of `size` bytes at `offset`; 0 or the error number. `done` (when given) receives the
/// number of bytes written, also when the write fails part-way.
int writeAll(int fd, const char *data, qint64 size, qint64 offset, qint64 *done = nullptr);
/// Reads all of `size` bytes at `offset`; false when the file holds fewer or cannot be read.
bool readAll(int fd, char *data, qint64 size, qint64 offset);
/// Flushes the file's data to disk; 0 or the error number.
int syncFd(int fd);
/// Flushes the folder's entries (a file made or removed in it); 0 or the error number.
int syncFolder(const QString &folder);

/// Closes the descriptor it holds (if any) when it goes.
struct FdCloser
{
    int fd = -1;
    ~FdCloser();
};

} // namespace korvis::map::fileio
