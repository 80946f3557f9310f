// Host path facts on Linux: /proc/self/exe, getcwd, $HOME, access(2).
#include "platform/host_paths.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

std::string host_self_exe_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

std::string host_current_dir() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return std::string();
  return std::string(buf);
}

std::string host_home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* pw = getpwuid(getuid());
  if (pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return std::string();
}

bool host_dir_writable(const std::string& path) {
  return !path.empty() && access(path.c_str(), W_OK) == 0;
}

std::string host_path_dirname(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') end--;  // "a/b/" names folder "a"
  size_t slash = path.find_last_of('/', end - 1);
  if (slash == std::string::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') slash--;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string host_path_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string host_path_absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = host_current_dir();
  if (cwd.empty()) return path;
  if (path.empty() || path == ".") return cwd;
  if (path.rfind("./", 0) == 0) return host_path_join(cwd, path.substr(2));
  return host_path_join(cwd, path);
}

std::string host_path_real(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (r == nullptr) return std::string();
  std::string out = r;
  std::free(r);
  return out;
}
