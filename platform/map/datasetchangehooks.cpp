// The shapelib hooks of data set edits: while a change is open on the thread, its files are read
// and written in memory (DataSetChange::File); any other file is read from disk and never written.

#include "datasetchangefile.h"
#include "shapefileio.h"

#include <QFile>

namespace korvis::map {

namespace {

SAFile hookOpen(const char *filename, const char *access)
{
    const QString path = QFile::decodeName(filename);
    if (DataSetChange::File *file = changefiles::fileOfOpenChange(path))
        return reinterpret_cast<SAFile>(new DataSetChange::Open{file, nullptr, 0});
    const bool writing = std::strpbrk(access, "wa+") != nullptr;
    if (changefiles::changeOpen() && writing)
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
    errno = 0;
    const qint64 got = open->file->read(static_cast<char *>(p), open->pos, qint64(size * count));
    if (got < 0) {
        // shapelib reports any short read as a short file; the reason is the system's.
        shapefile::noteReadError(open->file->path, errno);
        return 0;
    }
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
    if (changefiles::changeOpen())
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
    if (DataSetChange::File *file = changefiles::fileOfOpenChange(path)) {
        file->cut(length);
        return true;
    }
    return false;
}

} // namespace korvis::map
