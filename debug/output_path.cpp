// The output-folder rule for files written by debug commands.  Both checks
// are needed: ".." is judged on the text (a path must not climb above the
// folder even through folders that do not exist yet), and every existing
// prefix is resolved on disk so that a link inside the folder cannot lead
// the write out of it.
#include "debug/output_path.h"

#include "debug/debug_server.h"
#include "platform/host_fs.h"
#include "platform/host_paths.h"

namespace {
bool inside(const std::string& root, const std::string& real) {
  if (root == "/") return true;
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          real[root.size()] == '/');
}
}  // namespace

const char* debug_output_path(const char* requested, std::string* resolved) {
  const std::string& root = debug_output_folder();
  if (requested == nullptr || requested[0] == '/' || root.empty()) return kDebugErrorOutsideOutput;

  int depth = 0;
  std::string prefix = root;
  bool on_disk = true;  // every prefix so far exists
  const std::string text = requested;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return kDebugErrorOutsideOutput;
    if (!on_disk) continue;
    prefix += "/" + part;
    if (host_file_missing(prefix.c_str())) {
      on_disk = false;
      continue;
    }
    const std::string real = host_path_real(prefix);
    if (real.empty() || !inside(root, real)) return kDebugErrorOutsideOutput;
  }
  *resolved = root + "/" + text;
  return nullptr;
}
