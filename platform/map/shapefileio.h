#pragma once

// shapelib plumbing of the map data side: handles that close themselves, error capture, and the
// checks of file headers that run before shapelib reads a file, so that a truncated or corrupt file
// is reported by name instead of being read past its end. Not part of the public interface.

#include "shaperecords.h"

#include <shapefil.h>

#include <QString>

#include <vector>

namespace korvis::map::shapefile {

/// shapelib's I/O hooks with errors captured for lastError() on this thread.
SAHooks *hooks();
/// The hooks of editing: the files of the change open on this thread (`DataSetChange`) are read
/// and written in memory until its commit; other files are read as they are and never written.
SAHooks *editHooks();
/// Cuts a file of the change open on this thread to `length`; false when it is none of its files.
bool cutToLength(const QString &path, qint64 length);
/// The last error shapelib reported on this thread (cleared by clearError()).
QString lastError();
void clearError();
/// Notes that reading `path` failed with the system's error number: until clearError(), lastError()
/// names the file and that reason, not the short read shapelib reports after it.
void noteReadError(const QString &path, int error);

/// A .shp/.shx pair opened with shapelib for editing (editHooks); closed (and its headers written) on destruction.
class ShpFile
{
public:
    ShpFile() = default;
    ShpFile(const QString &shpPath, const char *access);
    ~ShpFile() { close(); }
    ShpFile(const ShpFile &) = delete;
    ShpFile &operator=(const ShpFile &) = delete;
    SHPHandle get() const { return mHandle; }
    explicit operator bool() const { return mHandle != nullptr; }
    void close();

private:
    SHPHandle mHandle = nullptr;
};

/// A .dbf opened with shapelib for editing (editHooks); closed (and its header written) on destruction.
class DbfFile
{
public:
    DbfFile(const QString &dbfPath, const char *access);
    ~DbfFile() { close(); }
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;
    DBFHandle get() const { return mHandle; }
    explicit operator bool() const { return mHandle != nullptr; }
    void close();

private:
    DBFHandle mHandle = nullptr;
};

/// Checks the headers and record table of a .shp and its .shx against the files' sizes (records
/// inside the .shp, not overlapping). Returns an empty text when they are sound, else a message
/// naming the file. The .dbf is checked by the dBASE reader of platform/data. When sound, `records`
/// (if given) receives where each record lies and `shpLength` the length the .shp declares.
QString checkShpShx(const QString &shpPath, const QString &shxPath, std::vector<RecordSpan> *records = nullptr,
                    qint64 *shpLength = nullptr);

/// The file of `dir` named `base` + `extension` (".shp"), exact case preferred, else any case;
/// empty when there is none.
QString findSibling(const QString &dir, const QString &base, const QString &extension);

} // namespace korvis::map::shapefile
