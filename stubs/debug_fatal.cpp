// Stand-in for the fatal-error routine until the diagnostics issue builds
// it: keeps the reason and exits with status 1; no run report, freeze dump
// or post-mortem debug server yet.
#include <cstdio>
#include <cstdlib>

#include "debug/fatal.h"

namespace {
char g_fatal_reason[1024];
}

void psx_fatal(const char* message) {
  if (g_fatal_reason[0] == '\0')
    std::snprintf(g_fatal_reason, sizeof g_fatal_reason, "%s", message != nullptr ? message : "(fatal)");
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(1);
}

const char* psx_fatal_reason() { return g_fatal_reason; }
