#pragma once
// A disk that fails on request: a SQLite VFS over the default one that counts every write and sync of
// every file the database opens (the database, its write-ahead log) and fails the k-th of them with an
// I/O error. While registered it is the default VFS, so the store opens its connection through it
// unchanged.
#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace tessaryn::testing {

class FailingDisk {
 public:
  FailingDisk() {
    base_ = sqlite3_vfs_find(nullptr);
    if (!base_ || instance_) throw std::runtime_error("failing disk");
    instance_ = this;
    vfs_ = *base_;
    vfs_.zName = "tessaryn-failing-disk";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &FailingDisk::open;
    if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("failing disk");
  }
  ~FailingDisk() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
    instance_ = nullptr;
  }
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  // Counts from zero from now on; the `fail_at`-th write or sync (1 is the first) fails, 0 fails none.
  void arm(int fail_at) {
    count_ = 0;
    fail_at_ = fail_at;
  }
  int count() const { return count_; }

 private:
  struct File {
    sqlite3_file base;  // first, so SQLite's pointer is ours
    sqlite3_file* real;
  };

  static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* real(sqlite3_file* f) { return self(f)->real; }

  bool fails_now() { return ++count_ == fail_at_; }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    auto* disk = static_cast<FailingDisk*>(vfs->pAppData);
    File* f = self(file);
    std::memset(f, 0, sizeof(File));
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    const int rc = disk->base_->xOpen(disk->base_, name, f->real, flags, out_flags);
    // Without methods SQLite does not close the file; with ours it does, and close passes it on.
    f->base.pMethods = f->real->pMethods ? &kMethods : nullptr;
    return rc;
  }

  static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
  static int read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
    return real(f)->pMethods->xRead(real(f), out, n, at);
  }
  static int write(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
    if (instance_->fails_now()) return SQLITE_IOERR_WRITE;
    return real(f)->pMethods->xWrite(real(f), in, n, at);
  }
  static int truncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
  static int sync(sqlite3_file* f, int flags) {
    if (instance_->fails_now()) return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
  }
  static int file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
  static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
  static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
  static int check_reserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
  static int control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
  static int sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
  static int characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
  static int shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
  }
  static int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
  }
  static void shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
  static int shm_unmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
  static int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return real(f)->pMethods->xFetch(real(f), at, n, out);
  }
  static int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); }

  static constexpr sqlite3_io_methods kMethods = {
      3,        &close,      &read,    &write,        &truncate,      &sync,    &file_size, &lock,
      &unlock,  &check_reserved, &control, &sector_size, &characteristics, &shm_map, &shm_lock, &shm_barrier,
      &shm_unmap, &fetch,    &unfetch,
  };

  static inline FailingDisk* instance_ = nullptr;
  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  int count_ = 0;
  int fail_at_ = 0;
};

}  // namespace tessaryn::testing
