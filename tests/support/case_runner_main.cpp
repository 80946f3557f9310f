// The main of every GoogleTest binary: each test case runs in a child forked
// from this process before any case has run, so global device state never
// leaks from one case into another, while a whole group of cases pays the
// process start-up (dynamic linking, the sanitizer runtimes) once.
// CTest runs one group per test source file (--vt_source); a failing case is
// named with its output, and the group fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// gtest's filter syntax: positive patterns, then '-' and negative ones,
// each list ':'-separated, '*' and '?' as wildcards.
bool glob_match(const char* pattern, const char* name) {
  for (;; pattern++, name++) {
    if (*pattern == '*') {
      for (const char* n = name;; n++) {
        if (glob_match(pattern + 1, n)) return true;
        if (*n == '\0') return false;
      }
    }
    if (*pattern == '\0' || *pattern == ':') return *name == '\0';
    if (*name == '\0' || (*pattern != '?' && *pattern != *name)) return false;
  }
}

bool list_matches(const std::string& list, const std::string& name) {
  size_t at = 0;
  while (at <= list.size()) {
    if (glob_match(list.c_str() + at, name.c_str())) return true;
    const size_t colon = list.find(':', at);
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return false;
}

bool filter_selects(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
  const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
  if (!list_matches(positive.empty() ? "*" : positive, name)) return false;
  return negative.empty() || !list_matches(negative, name);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Case {
  std::string name;  // Suite.Name as the filter spells it
};

// The cases this run takes, in definition order.
std::vector<Case> select_cases(const std::string& source) {
  const std::string filter = GTEST_FLAG_GET(filter);
  const bool disabled_too = GTEST_FLAG_GET(also_run_disabled_tests);
  std::vector<Case> out;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); s++) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); t++) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      const std::string name = std::string(suite.name()) + "." + info.name();
      const bool disabled = std::strncmp(suite.name(), "DISABLED_", 9) == 0 ||
                            std::strncmp(info.name(), "DISABLED_", 9) == 0;
      if (disabled && !disabled_too) continue;
      if (!source.empty() && info.file() != source && !ends_with(info.file(), "/" + source)) continue;
      if (filter_selects(filter, name)) out.push_back({name});
    }
  }
  return out;
}

// Runs one case in a child whose output goes to `log`; "" when it passed,
// else how it ended.
std::string run_case(const Case& c, FILE* log, unsigned timeout_s) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return std::string("fork failed: ") + std::strerror(errno);
  if (pid == 0) {
    dup2(fileno(log), 1);
    dup2(fileno(log), 2);
    alarm(timeout_s);
    GTEST_FLAG_SET(filter, c.name);
    std::exit(RUN_ALL_TESTS());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("waitpid failed: ") + std::strerror(errno);
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    return "no end within " + std::to_string(timeout_s) + " s";
  }
  return "killed by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void copy_log(FILE* log) {
  std::fflush(log);
  std::rewind(log);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, log)) > 0) std::fwrite(buf, 1, n, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string source;
  bool in_process = std::getenv("VT_TEST_IN_PROCESS") != nullptr;
  for (int k = 1; k < argc; k++) {
    const std::string a = argv[k];
    if (a.rfind("--vt_source=", 0) == 0) {
      source = a.substr(12);
    } else if (a == "--vt_in_process") {
      in_process = true;  // one process for all cases (under a debugger)
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // listing, and a death test's re-run of this binary ("threadsafe" style), run as they are
  if (GTEST_FLAG_GET(list_tests) || !GTEST_FLAG_GET(internal_run_death_test).empty()) {
    return RUN_ALL_TESTS();
  }

  const std::vector<Case> cases = select_cases(source);
  if (cases.empty()) {
    std::printf("no test case matches%s%s\n", source.empty() ? "" : " in ", source.c_str());
    return source.empty() ? 0 : 1;
  }
  if (in_process) {
    std::string names;
    for (const Case& c : cases) names += (names.empty() ? "" : ":") + c.name;
    GTEST_FLAG_SET(filter, names);
    return RUN_ALL_TESTS();
  }
  unsigned timeout_s = 600;
  if (const char* t = std::getenv("VT_TEST_CASE_TIMEOUT")) timeout_s = unsigned(std::atoi(t));
  std::vector<std::string> failed;
  for (const Case& c : cases) {
    FILE* log = std::tmpfile();
    if (log == nullptr) {
      std::perror("tmpfile");
      return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::string how = run_case(c, log, timeout_s);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - t0)
                             .count());
    if (how.empty()) {
      std::printf("[       OK ] %s (%ld ms)\n", c.name.c_str(), ms);
    } else {
      copy_log(log);
      std::printf("[  FAILED  ] %s (%s, %ld ms)\n", c.name.c_str(), how.c_str(), ms);
      failed.push_back(c.name);
    }
    std::fclose(log);
  }
  std::printf("%zu of %zu test cases passed\n", cases.size() - failed.size(), cases.size());
  for (const std::string& f : failed) std::printf("FAILED: %s\n", f.c_str());
  return failed.empty() ? 0 : 1;
}
