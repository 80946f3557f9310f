// Child processes: a program started with an argument vector (no shell),
// its output captured into files, waited for.
#pragma once
#include <string>
#include <vector>

struct HostProcessOptions {
  std::string cwd;                    // working folder of the child; empty = ours
  std::vector<std::string> env_set;   // "NAME=value" entries added to (or replacing in) our environment
  std::vector<std::string> env_unset; // names removed from the child's environment
  std::string stdout_path;            // file receiving standard output; empty = ours
  std::string stderr_path;            // file receiving standard error; empty = ours
};

// Runs argv[0] (a path, not searched on PATH) and waits.  The exit code;
// 128 + the signal number when a signal ended it; -1 when it could not be
// started (reason in *error).
int host_process_run(const std::vector<std::string>& argv, const HostProcessOptions& options, std::string* error);
