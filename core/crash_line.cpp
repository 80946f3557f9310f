// The crash line.  A plain truncating write, not an atomic replace: it runs
// on the way down and must never wait on anything.
#include "core/crash_line.h"

#include <cstring>

#include "debug/fatal.h"
#include "platform/host_fs.h"

void psx_crash_line(const char* text) {
  if (HostFile* f = host_file_open(kCrashFileName, HostOpenMode::kWrite)) {
    host_file_write(f, text, std::strlen(text));
    host_file_write(f, "\n", 1);
    host_file_close(f);
  }
  psx_fatal(text);
}
