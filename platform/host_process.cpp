// Child processes through posix_spawn (platform/host_process.h).
#include "platform/host_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

bool name_matches(const char* entry, const std::string& name) {
  return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

std::vector<std::string> child_environment(const HostProcessOptions& o) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; e++) {
    bool drop = false;
    for (const std::string& n : o.env_unset) drop = drop || name_matches(*e, n);
    for (const std::string& s : o.env_set) drop = drop || name_matches(*e, s.substr(0, s.find('=')));
    if (!drop) env.emplace_back(*e);
  }
  env.insert(env.end(), o.env_set.begin(), o.env_set.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

int host_process_run(const std::vector<std::string>& argv, const HostProcessOptions& options, std::string* error) {
  if (argv.empty()) {
    if (error != nullptr) *error = "no program";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (!options.stdout_path.empty()) posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), flags, 0644);
  if (!options.stderr_path.empty()) posix_spawn_file_actions_addopen(&actions, 2, options.stderr_path.c_str(), flags, 0644);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(env);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error != nullptr) *error = std::strerror(rc);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (error != nullptr) *error = std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
