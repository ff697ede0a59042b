#pragma once

// A file system for SQLite that ends the process at a chosen change of a file, as a kill does:
// the files are left exactly as the changes before it made them. A test forks a child, says in
// the child where it dies, and lets it write.

#include <sqlite3.h>

#include <cstring>
#include <functional>

#include <unistd.h>

namespace korvis::test {

/// The exit code of a process the killing file system ended.
constexpr int kKilledExitCode = 17;

/// One change SQLite is about to make to a named file (a database, journal or super-journal; its
/// nameless files never count): a write, a size change or the file's removal.
struct FileChange
{
    const char *file;
    bool removal;
    bool mainDatabase; // the file is a database itself, not a journal
};

namespace killing {

constexpr const char *kName = "korvis-test-killing";

struct KillingFile
{
    sqlite3_file base;
    sqlite3_file *real;
    const char *name; // null for SQLite's nameless files
    bool mainDatabase;
};

inline sqlite3_vfs *&wrapped()
{
    static sqlite3_vfs *vfs = nullptr;
    return vfs;
}
inline sqlite3_vfs &vfs()
{
    static sqlite3_vfs v;
    return v;
}
inline sqlite3_io_methods &methods()
{
    static sqlite3_io_methods m;
    return m;
}
/// Says whether the process ends before a change; empty in every process until a child sets it.
inline std::function<bool(const FileChange &)> &endsBefore()
{
    static std::function<bool(const FileChange &)> decide;
    return decide;
}
/// Runs just after SQLite removed a named file, in the process that set it: another program's
/// step at that very moment. Empty unless a test sets it.
inline std::function<void(const char *)> &afterRemoval()
{
    static std::function<void(const char *)> step;
    return step;
}
inline sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<KillingFile *>(file)->real;
}
inline void change(const char *name, bool removal, bool mainDatabase)
{
    if (name && endsBefore() && endsBefore()(FileChange{name, removal, mainDatabase}))
        _exit(kKilledExitCode);
}
inline void change(sqlite3_file *file)
{
    const auto *killing = reinterpret_cast<KillingFile *>(file);
    change(killing->name, false, killing->mainDatabase);
}

inline int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *killing = reinterpret_cast<KillingFile *>(file);
    killing->real = reinterpret_cast<sqlite3_file *>(killing + 1);
    killing->name = name;
    killing->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    file->pMethods = nullptr;
    const int rc = wrapped()->xOpen(wrapped(), name, killing->real, flags, outFlags);
    if (killing->real->pMethods)
        file->pMethods = &methods();
    return rc;
}

/// Registers the file system once per process, wrapping the default of that moment (a test
/// installs the engine's own first, so that its connections keep recording failed writes).
inline void install()
{
    if (wrapped())
        return;
    wrapped() = sqlite3_vfs_find(nullptr);
    vfs() = *wrapped();
    vfs().zName = kName;
    vfs().szOsFile = int(sizeof(KillingFile)) + wrapped()->szOsFile;
    vfs().xOpen = open;
    vfs().xDelete = [](sqlite3_vfs *, const char *name, int syncFolder) {
        change(name, true, false);
        const int rc = wrapped()->xDelete(wrapped(), name, syncFolder);
        if (name && afterRemoval())
            afterRemoval()(name);
        return rc;
    };
    methods() = sqlite3_io_methods{
        1,
        [](sqlite3_file *f) {
            sqlite3_file *real = realOf(f);
            const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
            f->pMethods = nullptr;
            return rc;
        },
        [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); },
        [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
            change(f);
            return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
        },
        [](sqlite3_file *f, sqlite3_int64 s) {
            change(f);
            return realOf(f)->pMethods->xTruncate(realOf(f), s);
        },
        [](sqlite3_file *f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); },
        [](sqlite3_file *f, sqlite3_int64 *s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); },
        [](sqlite3_file *f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); },
        [](sqlite3_file *f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); },
        [](sqlite3_file *f, int *r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); },
        [](sqlite3_file *f, int op, void *a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); },
        [](sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); },
        [](sqlite3_file *f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    sqlite3_vfs_register(&vfs(), 0);
}

} // namespace killing

/// The killing file system (`killing::kName`), registered once per process; connections opened
/// with it by name go through it.
inline void installKillingVfs()
{
    killing::install();
}

/// In the process that calls it (a forked child): the process ends just before the first change
/// for which `endsBefore` says so.
inline void killBefore(std::function<bool(const FileChange &)> endsBefore)
{
    killing::endsBefore() = std::move(endsBefore);
}

/// The killing file system as the default of the process for the object's life, so that every
/// connection opened meanwhile (the programs' own) goes through it.
class KillingVfsAsDefault
{
public:
    KillingVfsAsDefault()
    {
        installKillingVfs();
        sqlite3_vfs_register(&killing::vfs(), 1);
    }
    ~KillingVfsAsDefault() { sqlite3_vfs_register(killing::wrapped(), 1); }
    KillingVfsAsDefault(const KillingVfsAsDefault &) = delete;
    KillingVfsAsDefault &operator=(const KillingVfsAsDefault &) = delete;
};

} // namespace korvis::test
