// The VFS of store files: a thin layer over the system's default VFS that
// shifts every read, write, size and truncation of a main database file by
// the header block, so that SQLite sees the database part only. Journals and
// temporary files pass through unchanged. Opening a main database file that
// does not carry a store header fails with SQLITE_NOTADB.

#include "platform/database/StoreFile.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace db::detail {
namespace {

// Our file object; the default VFS's own file object follows it in memory.
struct ShimFile {
  // This must stay the first member: SQLite gets a pointer to it, and Shim casts that pointer back
  // to the whole ShimFile.
  sqlite3_file base;
  sqlite3_int64 offset;  // kHeaderSize for a main database file, else 0
};

// RegisterStoreVfs stores the default VFS in pAppData. Calls sent on must pass this pointer and
// not ours, since the default VFS works from its own structure.
sqlite3_vfs* Root(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
ShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
// Adding one to a ShimFile pointer steps over the whole struct, so the result is the first byte
// behind it. It stays inside the allocation because szOsFile is registered as the sum of both
// sizes.
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(Shim(f) + 1); }
sqlite3_int64 Offset(sqlite3_file* f) { return Shim(f)->offset; }

// ---- I/O methods ----------------------------------------------------------

int ShimClose(sqlite3_file* f) {
  sqlite3_file* r = Real(f);
  // Null methods mean that the default VFS has nothing open here, so there is nothing to close.
  return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int ShimRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 ofst) {
  // SQLite's offset 0 lands on the first byte after the header. A short read comes back with the
  // default VFS's own code.
  return Real(f)->pMethods->xRead(Real(f), buf, amt, ofst + Offset(f));
}
int ShimWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 ofst) {
  // Since the offset is shifted, a write at SQLite's offset 0 leaves the header block untouched.
  return Real(f)->pMethods->xWrite(Real(f), buf, amt, ofst + Offset(f));
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  // Truncating to 0 cuts the real file to kHeaderSize, so an emptied database keeps its header and
  // can be opened again.
  return Real(f)->pMethods->xTruncate(Real(f), size + Offset(f));
}
int ShimSync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  const int rc = Real(f)->pMethods->xFileSize(Real(f), size);
  // The reported size must match the shifted offsets, or SQLite would count the header as database
  // content. A file of exactly kHeaderSize bytes reports 0, an empty database; the comparison
  // keeps a shorter one from giving a negative size.
  if (rc == SQLITE_OK) *size = *size > Offset(f) ? *size - Offset(f) : 0;
  return rc;
}
int ShimLock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int ShimUnlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int ShimCheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg) {
  if (op == SQLITE_FCNTL_SIZE_HINT && arg) {
    // The hint is the database size SQLite expects, so the real file needs the header on top. The
    // sum goes into a local variable, which leaves the caller's value as it was.
    sqlite3_int64 hint = *static_cast<sqlite3_int64*>(arg) + Offset(f);
    return Real(f)->pMethods->xFileControl(Real(f), op, &hint);
  }
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int ShimSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimDeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// Shared memory (write-ahead logging only) passes through; the store does
// not use it.
int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** pp) {
  sqlite3_file* r = Real(f);
  // The shared memory methods exist from version 2 of the method table on; in an older table these
  // fields must not be read.
  if (r->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return r->pMethods->xShmMap(r, region, size, extend, pp);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  sqlite3_file* r = Real(f);
  if (r->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return r->pMethods->xShmLock(r, offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* f) {
  sqlite3_file* r = Real(f);
  // A barrier has no result to report, so with an older table it does nothing.
  if (r->pMethods->iVersion >= 2) r->pMethods->xShmBarrier(r);
}
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) {
  sqlite3_file* r = Real(f);
  // Without version 2 ShimShmMap has mapped nothing, so unmapping counts as done.
  if (r->pMethods->iVersion < 2) return SQLITE_OK;
  return r->pMethods->xShmUnmap(r, deleteFlag);
}

// Version 2: no memory-mapped access (xFetch), which would bypass the shift.
const sqlite3_io_methods kShimMethods = {
    2,
    ShimClose,
    ShimRead,
    ShimWrite,
    ShimTruncate,
    ShimSync,
    ShimFileSize,
    ShimLock,
    ShimUnlock,
    ShimCheckReservedLock,
    ShimFileControl,
    ShimSectorSize,
    ShimDeviceCharacteristics,
    ShimShmMap,
    ShimShmLock,
    ShimShmBarrier,
    ShimShmUnmap,
    nullptr,
    nullptr,
};

// ---- VFS methods ----------------------------------------------------------

// A main database file must begin with a store header.
int CheckHeader(sqlite3_file* r) {
  // These calls go to the default VFS's file directly, with real offsets, because the shim's
  // offset is not set yet.
  sqlite3_int64 size = 0;
  int rc = r->pMethods->xFileSize(r, &size);
  if (rc != SQLITE_OK) return rc;
  // A newly created file of 0 bytes is refused here too, so the header has to be written before
  // SQLite opens the file through this VFS.
  if (size < static_cast<sqlite3_int64>(kHeaderSize)) return SQLITE_NOTADB;
  Header block{};
  rc = r->pMethods->xRead(r, block.data(), static_cast<int>(block.size()), 0);
  // A file that ends within the block is not a store; other read errors keep their code so that
  // the caller sees the real cause.
  if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_NOTADB : rc;
  return IsStoreHeader(block.data(), block.size()) ? SQLITE_OK : SQLITE_NOTADB;
}

int ShimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  ShimFile* shim = Shim(f);
  sqlite3_file* r = Real(f);
  // SQLite calls xClose after a failed open only when the methods are set. They stay null until
  // everything has succeeded, and the failing paths below therefore close the real file
  // themselves.
  shim->base.pMethods = nullptr;
  shim->offset = 0;
  // SQLite does not promise cleared memory. Zeroing it makes the later test of r->pMethods
  // meaningful even if the default VFS fails before touching the object.
  std::memset(r, 0, static_cast<std::size_t>(Root(vfs)->szOsFile));
  int rc = Root(vfs)->xOpen(Root(vfs), name, r, flags, outFlags);
  if (rc != SQLITE_OK) {
    // The default VFS may leave methods set on a failed open; close it then.
    if (r->pMethods) r->pMethods->xClose(r);
    return rc;
  }
  // SQLite names the file's role in the flags. Journals and temporary files skip the check and
  // keep offset 0, so the same methods serve them without a shift.
  if (flags & SQLITE_OPEN_MAIN_DB) {
    rc = CheckHeader(r);
    if (rc != SQLITE_OK) {
      r->pMethods->xClose(r);
      return rc;
    }
    shim->offset = static_cast<sqlite3_int64>(kHeaderSize);
  }
  // Set last: from here on SQLite owns the open file and will close it through ShimClose.
  shim->base.pMethods = &kShimMethods;
  return SQLITE_OK;
}

int ShimDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return Root(vfs)->xDelete(Root(vfs), name, syncDir);
}
int ShimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Root(vfs)->xAccess(Root(vfs), name, flags, out);
}
int ShimFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return Root(vfs)->xFullPathname(Root(vfs), name, n, out);
}
void* ShimDlOpen(sqlite3_vfs* vfs, const char* name) { return Root(vfs)->xDlOpen(Root(vfs), name); }
void ShimDlError(sqlite3_vfs* vfs, int n, char* msg) { Root(vfs)->xDlError(Root(vfs), n, msg); }
void (*ShimDlSym(sqlite3_vfs* vfs, void* handle, const char* sym))(void) {
  return Root(vfs)->xDlSym(Root(vfs), handle, sym);
}
void ShimDlClose(sqlite3_vfs* vfs, void* handle) { Root(vfs)->xDlClose(Root(vfs), handle); }
int ShimRandomness(sqlite3_vfs* vfs, int n, char* out) { return Root(vfs)->xRandomness(Root(vfs), n, out); }
int ShimSleep(sqlite3_vfs* vfs, int micro) { return Root(vfs)->xSleep(Root(vfs), micro); }
int ShimCurrentTime(sqlite3_vfs* vfs, double* out) { return Root(vfs)->xCurrentTime(Root(vfs), out); }
int ShimGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  // xGetLastError is optional in a VFS, and 0 stands for no error code.
  return Root(vfs)->xGetLastError ? Root(vfs)->xGetLastError(Root(vfs), n, out) : 0;
}
int ShimCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  sqlite3_vfs* root = Root(vfs);
  // The integer clock came with version 2 of the VFS structure, so the version is tested before
  // the field is read.
  if (root->iVersion >= 2 && root->xCurrentTimeInt64) return root->xCurrentTimeInt64(root, out);
  // Otherwise the Julian day number is turned into milliseconds, 86400000 to the day: 2440587.5,
  // the start of 1970, becomes 210866760000000.
  double days = 0;
  const int rc = root->xCurrentTime(root, &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

// SQLite keeps the pointer it is given at registration, so the structure needs static storage.
sqlite3_vfs gVfs;
// Starts as an error so that each early return in RegisterStoreVfs counts as a failure.
int gRegisterResult = SQLITE_ERROR;

} // namespace

void RegisterStoreVfs() {
  static std::once_flag once;
  // A plain return uses up the once flag, so a failed registration is not tried again. The
  // exception is thrown outside the lambda for that reason: every later call reports the same
  // failure.
  std::call_once(once, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    sqlite3_vfs* root = sqlite3_vfs_find(nullptr);
    if (!root) return;
    gVfs = sqlite3_vfs{};
    // Version 2 offers xCurrentTimeInt64 and leaves out the system call methods of version 3.
    gVfs.iVersion = 2;
    // SQLite allocates this many bytes for each file object, room for ours and the default VFS's
    // behind it.
    gVfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + root->szOsFile;
    gVfs.mxPathname = root->mxPathname;
    gVfs.zName = kVfsName;
    gVfs.pAppData = root;
    gVfs.xOpen = ShimOpen;
    gVfs.xDelete = ShimDelete;
    gVfs.xAccess = ShimAccess;
    gVfs.xFullPathname = ShimFullPathname;
    gVfs.xDlOpen = ShimDlOpen;
    gVfs.xDlError = ShimDlError;
    gVfs.xDlSym = ShimDlSym;
    gVfs.xDlClose = ShimDlClose;
    gVfs.xRandomness = ShimRandomness;
    gVfs.xSleep = ShimSleep;
    gVfs.xCurrentTime = ShimCurrentTime;
    gVfs.xGetLastError = ShimGetLastError;
    gVfs.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    // The 0 keeps the system's VFS as the default, so only connections that ask for kVfsName get
    // the shift.
    gRegisterResult = sqlite3_vfs_register(&gVfs, 0);
  });
  if (gRegisterResult != SQLITE_OK) throw EDatabaseError("the store file system layer is not available", gRegisterResult);
}

} // namespace db::detail
