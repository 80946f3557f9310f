// Host file access: the one seam through which the runtime opens, reads,
// writes, renames and inspects files, so tests can inject failures (open
// errors, short reads, flipped bytes, failed writes, syncs and renames)
// without real broken disks.
//
// Player data and every file the system writes "through a temporary" go
// through host_file_replace_atomic: write a temporary beside the target,
// flush, sync, rename into place.  A failure leaves the old file untouched.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HostFile;  // an open file; owned by whoever opened it

enum class HostOpenMode : uint8_t {
  kRead,       // existing file, binary
  kWrite,      // create or truncate, binary
  kReadWrite,  // existing file, binary, no truncation
};

// Reading opens regular files only: a named pipe, device or folder given as
// an image or settings file would block or mislead its reader.  Such a path
// fails with errno set to kHostErrNotRegularFile.
HostFile* host_file_open(const char* path, HostOpenMode mode);
constexpr int kHostErrNotRegularFile = EINVAL;
// The reason an open failed, for messages: "not a regular file" or the
// system's text for errno.
[[nodiscard]] std::string host_file_open_error(int err);
// Bytes actually transferred; fewer than asked at end of file or on error.
size_t host_file_read(HostFile* f, void* buf, size_t n);
size_t host_file_write(HostFile* f, const void* buf, size_t n);
bool host_file_seek(HostFile* f, uint64_t offset);
int64_t host_file_size(HostFile* f);  // -1 on error
bool host_file_sync(HostFile* f);     // flush and fsync
bool host_file_close(HostFile* f);    // false when a buffered write failed
bool host_file_rename(const char* from, const char* to);

struct HostFileStat {
  uint64_t size;
  int64_t mtime_ns;  // modification time, ns since the epoch
  bool is_dir;
};
bool host_file_stat(const char* path, HostFileStat* out);
bool host_file_exists(const char* path);
bool host_file_remove(const char* path);
// True only when nothing is at path (not even a dangling symlink): a file
// that exists but cannot be opened is not missing.
bool host_file_missing(const char* path);
// Whether a write may replace the file (symlinks followed): true for a
// missing file; false when the process may not write it or when it has no
// write permission bit at all (root bypasses the bits, the player's
// read-only mark must still hold).
bool host_file_writable(const char* path);

// Creates a folder and its missing parents; true when it exists afterwards.
bool host_mkdir_p(const std::string& path, std::string* error);

// Reads a whole file of at most max_bytes bytes.  False (with a message)
// when it cannot be opened or read, or is larger than max_bytes.
bool host_file_read_all(const char* path, std::vector<uint8_t>* out, uint64_t max_bytes,
                        std::string* error);

// Replaces path with data atomically.  A symlink is followed (its target is
// replaced) and an existing file keeps its permission bits.
bool host_file_replace_atomic(const std::string& path, const void* data, size_t size,
                              std::string* error);

// Failure injection for tests.  Each fault applies to paths containing
// path_part; faults stay until host_fs_clear_faults.
struct HostFsFault {
  enum Kind : uint8_t {
    kOpenFails,    // open returns null
    kShortRead,    // reads stop after `offset` bytes of the file
    kFlipByte,     // the byte at `offset` is read inverted
    kWriteFails,   // writes transfer nothing once `offset` bytes were written
    kSyncFails,    // sync reports failure
    kRenameFails,  // rename onto (or from) the path fails
  };
  Kind kind;
  std::string path_part;
  uint64_t offset = 0;
};
void host_fs_inject_fault(const HostFsFault& fault);
void host_fs_clear_faults();
