/*
 * Registers an SQLite VFS that passes its work to the default VFS but can make writes, truncates
 * and syncs fail on purpose. Open marks database and journal files as counted; for those, Write,
 * Truncate and Sync first ask WriteFails and return an SQLite error without touching the real file
 * when it says so. Each open file is a FaultFile with the real VFS's file object directly behind
 * it in memory, and the file methods forward to that object. FaultVfsName registers the VFS on its
 * first call and gives the name to open a database with.
 */
#include "platform/sqlite/fault_vfs.h"

#include <sqlite3.h>

#include "platform/fs/write_faults.h"

namespace p2q {
namespace {

// Our file: the real one lies right behind it.
struct FaultFile {
    // Must stay the first member: SQLite sees only a sqlite3_file pointer, and Of casts it back to
    // the whole struct.
    sqlite3_file base;
    bool counted;  // a database or journal file, whose writes count
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* Of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
const sqlite3_io_methods* RealMethods(sqlite3_file* file) { return Of(file)->Real()->pMethods; }

int Close(sqlite3_file* file) { return RealMethods(file)->xClose(Of(file)->Real()); }
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return RealMethods(file)->xRead(Of(file)->Real(), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // Reported as a full disk, before any byte reaches the real file.
    if (Of(file)->counted && WriteFails("database-write")) return SQLITE_FULL;
    return RealMethods(file)->xWrite(Of(file)->Real(), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (Of(file)->counted && WriteFails("database-truncate")) return SQLITE_IOERR_TRUNCATE;
    return RealMethods(file)->xTruncate(Of(file)->Real(), size);
}
int Sync(sqlite3_file* file, int flags) {
    if (Of(file)->counted && WriteFails("database-sync")) return SQLITE_IOERR_FSYNC;
    return RealMethods(file)->xSync(Of(file)->Real(), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return RealMethods(file)->xFileSize(Of(file)->Real(), size); }
int Lock(sqlite3_file* file, int level) { return RealMethods(file)->xLock(Of(file)->Real(), level); }
int Unlock(sqlite3_file* file, int level) { return RealMethods(file)->xUnlock(Of(file)->Real(), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
    return RealMethods(file)->xCheckReservedLock(Of(file)->Real(), out);
}
int FileControl(sqlite3_file* file, int op, void* argument) {
    return RealMethods(file)->xFileControl(Of(file)->Real(), op, argument);
}
int SectorSize(sqlite3_file* file) { return RealMethods(file)->xSectorSize(Of(file)->Real()); }
int DeviceCharacteristics(sqlite3_file* file) { return RealMethods(file)->xDeviceCharacteristics(Of(file)->Real()); }
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    const sqlite3_io_methods* real = RealMethods(file);
    // The shared-memory methods exist only from version 2 of the method table, so an older table
    // must not be read for them. The error tells SQLite that no shared memory is to be had.
    return real->iVersion >= 2 ? real->xShmMap(Of(file)->Real(), region, size, extend, out) : SQLITE_IOERR;
}
int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
    const sqlite3_io_methods* real = RealMethods(file);
    return real->iVersion >= 2 ? real->xShmLock(Of(file)->Real(), offset, count, flags) : SQLITE_IOERR;
}
void ShmBarrier(sqlite3_file* file) {
    const sqlite3_io_methods* real = RealMethods(file);
    if (real->iVersion >= 2) real->xShmBarrier(Of(file)->Real());
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    const sqlite3_io_methods* real = RealMethods(file);
    // Without shared memory there is nothing to release, so this succeeds where mapping and
    // locking fail.
    return real->iVersion >= 2 ? real->xShmUnmap(Of(file)->Real(), deleteFlag) : SQLITE_OK;
}
// Memory-mapped reads are left out, so that every write goes through Write.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    // Success with a null page makes SQLite fall back to Read; an error code here would fail the
    // query.
    return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Filled by position, so the order must follow the declaration of sqlite3_io_methods. Version 3 is
// what makes SQLite look at Fetch and Unfetch.
const sqlite3_io_methods kMethods = {3,       Close,     Read,       Write,          Truncate,
                                     Sync,    FileSize,  Lock,       Unlock,         CheckReservedLock,
                                     FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock,
                                     ShmBarrier, ShmUnmap, Fetch, Unfetch};

// Looks up the default VFS on every call. It must stay the same one after MakeVfs has run, because
// the room for its file object is measured there.
sqlite3_vfs* RealVfs() { return sqlite3_vfs_find(nullptr); }

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultFile* ours = Of(file);
    // SQLite calls xClose whenever the methods are set, even after a failed open, so they stay
    // null until the real file has its own.
    ours->base.pMethods = nullptr;
    // Other files, such as temporary ones, are never made to fail.
    ours->counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0;
    const int result = RealVfs()->xOpen(RealVfs(), name, ours->Real(), flags, outFlags);
    // Follows the real file's methods rather than `result`: if a failed open still left them set,
    // the real file needs its Close too.
    if (ours->Real()->pMethods) ours->base.pMethods = &kMethods;
    return result;
}
// Removing a file, a journal included, does not ask WriteFails.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return RealVfs()->xDelete(RealVfs(), name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return RealVfs()->xAccess(RealVfs(), name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return RealVfs()->xFullPathname(RealVfs(), name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return RealVfs()->xDlOpen(RealVfs(), name); }
void DlError(sqlite3_vfs*, int size, char* out) { RealVfs()->xDlError(RealVfs(), size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return RealVfs()->xDlSym(RealVfs(), handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { RealVfs()->xDlClose(RealVfs(), handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return RealVfs()->xRandomness(RealVfs(), size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return RealVfs()->xSleep(RealVfs(), microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return RealVfs()->xCurrentTime(RealVfs(), out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return RealVfs()->xGetLastError ? RealVfs()->xGetLastError(RealVfs(), size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    sqlite3_vfs* real = RealVfs();
    // The integer clock exists only from version 2 and may be null even then. Otherwise the day
    // number is turned into milliseconds: 2440587.5 days, the start of 1970, give 210866760000000.
    if (real->iVersion >= 2 && real->xCurrentTimeInt64) return real->xCurrentTimeInt64(real, out);
    double days = 0;
    const int result = real->xCurrentTime(real, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return result;
}

sqlite3_vfs* MakeVfs() {
    // SQLite keeps the pointer and links the struct into its list, so it has to outlive every
    // connection.
    static sqlite3_vfs vfs{};
    sqlite3_vfs* real = RealVfs();
    vfs.iVersion = 2;
    // SQLite allocates this many bytes for each file. With 8-byte pointers FaultFile takes 16, so
    // the real object starts at offset 16.
    vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "p2q-faults";
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 keeps this VFS from becoming the default; otherwise RealVfs would find it and each
    // call would forward to itself without end.
    sqlite3_vfs_register(&vfs, 0);
    return &vfs;
}

}  // namespace

const char* FaultVfsName() {
    // The static makes registration happen once, even when several threads ask first at the same
    // time.
    static const sqlite3_vfs* vfs = MakeVfs();
    return vfs->zName;
}

}  // namespace p2q
