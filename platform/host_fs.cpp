// Host file access on stdio and POSIX, with the test fault seam.
#include "platform/host_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

struct HostFile {
  FILE* fp;
  std::string path;
  uint64_t pos;       // bytes from the start, as seen by the fault seam
  bool write_failed;  // a write was cut by an injected fault
};

namespace {
std::mutex g_fault_lock;
std::vector<HostFsFault> g_faults;
std::atomic<bool> g_any_fault{false};

// Finds an injected fault of this kind for the path; copies it out.
bool find_fault(const std::string& path, HostFsFault::Kind kind, HostFsFault* out) {
  if (!g_any_fault.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(g_fault_lock);
  for (const HostFsFault& f : g_faults) {
    if (f.kind == kind && path.find(f.path_part) != std::string::npos) {
      *out = f;
      return true;
    }
  }
  return false;
}

std::string dir_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void set_error(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}
}  // namespace

HostFile* host_file_open(const char* path, HostOpenMode mode) {
  HostFsFault fault;
  if (find_fault(path, HostFsFault::kOpenFails, &fault)) {
    errno = EIO;
    return nullptr;
  }
  if (mode == HostOpenMode::kWrite) {
    FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr) return nullptr;
    return new HostFile{fp, path, 0, false};
  }
  // Non-blocking only for the open itself, so a pipe without a writer
  // cannot hold us there; the type is checked on the descriptor we read.
  int fd = ::open(path, (mode == HostOpenMode::kRead ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = kHostErrNotRegularFile;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* fp = ::fdopen(fd, mode == HostOpenMode::kRead ? "rb" : "r+b");
  if (fp == nullptr) {
    int err = errno;
    ::close(fd);
    errno = err;
    return nullptr;
  }
  return new HostFile{fp, path, 0, false};
}

std::string host_file_open_error(int err) {
  return err == kHostErrNotRegularFile ? "not a regular file" : std::strerror(err);
}

size_t host_file_read(HostFile* f, void* buf, size_t n) {
  HostFsFault fault;
  if (find_fault(f->path, HostFsFault::kShortRead, &fault)) {
    if (f->pos >= fault.offset) return 0;
    if (n > fault.offset - f->pos) n = size_t(fault.offset - f->pos);
  }
  size_t got = std::fread(buf, 1, n, f->fp);
  if (find_fault(f->path, HostFsFault::kFlipByte, &fault) && fault.offset >= f->pos &&
      fault.offset < f->pos + got) {
    static_cast<uint8_t*>(buf)[fault.offset - f->pos] ^= 0xFF;
  }
  f->pos += got;
  return got;
}

size_t host_file_write(HostFile* f, const void* buf, size_t n) {
  HostFsFault fault;
  if (find_fault(f->path, HostFsFault::kWriteFails, &fault)) {
    if (f->pos >= fault.offset) {
      f->write_failed = true;
      return 0;
    }
    if (n > fault.offset - f->pos) {
      n = size_t(fault.offset - f->pos);
      f->write_failed = true;
    }
  }
  size_t put = std::fwrite(buf, 1, n, f->fp);
  f->pos += put;
  return put;
}

bool host_file_seek(HostFile* f, uint64_t offset) {
  if (offset > uint64_t(LONG_MAX) || std::fseek(f->fp, long(offset), SEEK_SET) != 0) return false;
  f->pos = offset;
  return true;
}

int64_t host_file_size(HostFile* f) {
  struct stat st;
  if (fstat(fileno(f->fp), &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool host_file_sync(HostFile* f) {
  HostFsFault fault;
  if (find_fault(f->path, HostFsFault::kSyncFails, &fault)) return false;
  return std::fflush(f->fp) == 0 && fsync(fileno(f->fp)) == 0;
}

bool host_file_close(HostFile* f) {
  if (f == nullptr) return false;
  bool ok = std::fclose(f->fp) == 0 && !f->write_failed;
  delete f;
  return ok;
}

bool host_file_rename(const char* from, const char* to) {
  HostFsFault fault;
  if (find_fault(to, HostFsFault::kRenameFails, &fault) ||
      find_fault(from, HostFsFault::kRenameFails, &fault)) {
    errno = EIO;
    return false;
  }
  return std::rename(from, to) == 0;
}

bool host_file_stat(const char* path, HostFileStat* out) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  out->size = uint64_t(st.st_size);
  out->mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
  out->is_dir = S_ISDIR(st.st_mode);
  return true;
}

bool host_file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool host_file_remove(const char* path) { return unlink(path) == 0; }

bool host_file_missing(const char* path) {
  struct stat st;
  return lstat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool host_file_writable(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return errno == ENOENT;
  if ((st.st_mode & 0222) == 0) return false;
  return access(path, W_OK) == 0;
}

bool host_mkdir_p(const std::string& path, std::string* error) {
  if (path.empty()) {
    set_error(error, "empty folder path");
    return false;
  }
  std::string part;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    part = path.substr(0, slash);
    i = slash + 1;
    if (part.empty()) continue;  // leading "/"
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      set_error(error, part + ": " + std::strerror(errno));
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    set_error(error, path + ": not a folder");
    return false;
  }
  return true;
}

bool host_file_read_all(const char* path, std::vector<uint8_t>* out, uint64_t max_bytes,
                        std::string* error) {
  HostFile* f = host_file_open(path, HostOpenMode::kRead);
  if (f == nullptr) {
    set_error(error, std::string(path) + ": " + host_file_open_error(errno));
    return false;
  }
  int64_t size = host_file_size(f);
  if (size < 0 || uint64_t(size) > max_bytes) {
    host_file_close(f);
    set_error(error, std::string(path) + (size < 0 ? ": cannot stat" : ": file too large"));
    return false;
  }
  out->resize(size_t(size));
  size_t got = size == 0 ? 0 : host_file_read(f, out->data(), size_t(size));
  host_file_close(f);
  if (got != size_t(size)) {
    out->clear();
    set_error(error, std::string(path) + ": short read");
    return false;
  }
  return true;
}

bool host_file_replace_atomic(const std::string& path, const void* data, size_t size,
                              std::string* error) {
  // Replace what a symlink points at, not the link itself.
  std::string target = path;
  char resolved[PATH_MAX];
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) &&
      realpath(path.c_str(), resolved) != nullptr) {
    target = resolved;
  }
  struct stat st;
  bool existed = stat(target.c_str(), &st) == 0;

  std::string tmp = dir_of(target) + "/." + target.substr(target.find_last_of('/') + 1) +
                    ".tmp" + std::to_string(getpid());
  HostFile* f = host_file_open(tmp.c_str(), HostOpenMode::kWrite);
  if (f == nullptr) {
    set_error(error, tmp + ": " + std::strerror(errno));
    return false;
  }
  bool ok = host_file_write(f, data, size) == size;
  if (ok && existed) ok = fchmod(fileno(f->fp), st.st_mode & 07777) == 0;
  ok = ok && host_file_sync(f);
  ok = host_file_close(f) && ok;
  if (!ok) {
    host_file_remove(tmp.c_str());
    set_error(error, tmp + ": write failed");
    return false;
  }
  if (!host_file_rename(tmp.c_str(), target.c_str())) {
    int e = errno;
    host_file_remove(tmp.c_str());
    set_error(error, target + ": cannot replace: " + std::strerror(e));
    return false;
  }
  // Make the rename itself durable.
  int dfd = open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

void host_fs_inject_fault(const HostFsFault& fault) {
  std::lock_guard<std::mutex> lock(g_fault_lock);
  g_faults.push_back(fault);
  g_any_fault.store(true, std::memory_order_relaxed);
}

void host_fs_clear_faults() {
  std::lock_guard<std::mutex> lock(g_fault_lock);
  g_faults.clear();
  g_any_fault.store(false, std::memory_order_relaxed);
}
