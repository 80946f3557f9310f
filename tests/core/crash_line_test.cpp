// The crash line: one line rewritten in "psx_crash.txt", then the fatal
// routine (exit status 1), also when the file cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/crash_line.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace {

TEST(CrashLine, RewritesTheFileAndExitsWithStatusOne) {
  std::string dir = test_temp_dir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  test_write_file(dir + "/psx_crash.txt", "an older, longer crash line\n", 28);
  EXPECT_EXIT(psx_crash_line("BREAK @ PC=0x80010000, code=0x01C00"), ::testing::ExitedWithCode(1), "");
  std::ifstream in(dir + "/psx_crash.txt");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "BREAK @ PC=0x80010000, code=0x01C00\n");
}

TEST(CrashLine, UnwritableFileDoesNotStopTheFatalPath) {
  std::string dir = test_temp_dir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  host_fs_inject_fault({HostFsFault::kOpenFails, "psx_crash.txt", 0});
  EXPECT_EXIT(psx_crash_line("OVERFLOW @ PC=0x80010004"), ::testing::ExitedWithCode(1), "");
  host_fs_clear_faults();
  EXPECT_FALSE(host_file_exists((dir + "/psx_crash.txt").c_str()));
}

}  // namespace
