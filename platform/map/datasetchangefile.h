#pragma once

// The files of a change as shapelib sees them while the change is open: the bytes on disk with the
// change's writes laid over them, kept in memory until the commit. Shared by the change
// (datasetchange.cpp) and the shapelib hooks that read and write through it
// (datasetchangehooks.cpp); not part of the public interface.

#include "datasetchange.h"
#include "fileio.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include <unistd.h>

namespace korvis::map {

struct DataSetChange::File
{
    QString path;
    QString key;
    int fd = -1;
    qint64 originalLength = 0;
    qint64 unchangedLength = 0;  // below this the disk still holds the old bytes (a cut lowers it)
    qint64 length = 0;
    std::map<qint64, QByteArray> regions;  // written bytes by offset; never overlapping or touching

    // Filled by the commit: the runs that differ from the disk, each with the old bytes it
    // replaces (those within the old length) and how much of it is written so far.
    struct Write
    {
        qint64 offset = 0;
        QByteArray bytes;
        QByteArray old;
        qint64 done = 0;
    };
    std::vector<Write> writes;
    QByteArray tail;       // the old bytes from `length` to `originalLength`, for a file the change shortens
    bool touched = false;  // the change differs from the disk
    bool resized = false;  // the file's length was set

    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }

    /// Reads up to `size` bytes at `pos`: the number read (0 past the end), or -1 with errno set
    /// when the disk fails.
    qint64 read(char *out, qint64 pos, qint64 size) const
    {
        if (pos < 0 || pos >= length)
            return 0;
        size = std::min(size, length - pos);
        std::memset(out, 0, size_t(size));
        const qint64 fromDisk = std::min(size, unchangedLength - pos);
        if (fromDisk > 0 && !fileio::readAll(fd, out, fromDisk, pos)) {
            if (errno == 0)
                errno = EIO;  // the file ends before its old length: it changed behind the change
            return -1;
        }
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

namespace changefiles {

/// Whether a change is open on this thread.
bool changeOpen();
/// The file of the change open on this thread at `path`, or null when none is open or the file is
/// not one of its files.
DataSetChange::File *fileOfOpenChange(const QString &path);

} // namespace changefiles

} // namespace korvis::map
