// Host layer: environment rules and cache, file seam faults, atomic replace,
// folders, sleeps and the guest main thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "platform/host_thread.h"
#include "platform/host_time.h"
#include "tests/support/machine.h"

namespace {

struct RuleCase {
  EnvRule rule;
  const char* value;  // nullptr = unset
  bool default_on;
  bool expect;
};

TEST(HostEnv, RulesTable) {
  const RuleCase cases[] = {
      {EnvRule::kNonEmptyNotZero, nullptr, false, false}, {EnvRule::kNonEmptyNotZero, "", true, false},
      {EnvRule::kNonEmptyNotZero, "1", false, true},      {EnvRule::kNonEmptyNotZero, "0x1", false, false},
      {EnvRule::kNonEmptyNotZero, "yes", false, true},    {EnvRule::kNotLeadingZero, nullptr, true, true},
      {EnvRule::kNotLeadingZero, "", false, true},        {EnvRule::kNotLeadingZero, "0", true, false},
      {EnvRule::kNotLeadingZero, "00", true, false},      {EnvRule::kFirstCharOne, "1x", false, true},
      {EnvRule::kFirstCharOne, "2", false, false},        {EnvRule::kFirstCharOne, "", true, false},
      {EnvRule::kNotExactZero, "0", true, false},         {EnvRule::kNotExactZero, "00", false, true},
      {EnvRule::kNotExactZero, nullptr, true, true},
  };
  for (const RuleCase& c : cases)
    EXPECT_EQ(host_env_rule_on(c.rule, c.value, c.default_on), c.expect)
        << int(c.rule) << " '" << (c.value ? c.value : "(unset)") << "'";
}

constinit EnvSwitch kTestSwitch{"VT_TEST_SWITCH", EnvRule::kNonEmptyNotZero, false};

TEST(HostEnv, SwitchIsCachedUntilForgotten) {
  test_reset_machine();
  unsetenv("VT_TEST_SWITCH");
  EXPECT_FALSE(kTestSwitch.on());
  setenv("VT_TEST_SWITCH", "1", 1);
  EXPECT_FALSE(kTestSwitch.on()) << "read once and cached";
  host_env_forget_all();
  EXPECT_TRUE(kTestSwitch.on());
  unsetenv("VT_TEST_SWITCH");
}

TEST(HostEnv, ParseU32WithPrefixes) {
  uint32_t v = 0;
  EXPECT_TRUE(host_env_parse_u32("0x1F", &v));
  EXPECT_EQ(v, 0x1Fu);
  EXPECT_TRUE(host_env_parse_u32("010", &v));
  EXPECT_EQ(v, 8u);
  EXPECT_TRUE(host_env_parse_u32("4096", &v));
  EXPECT_EQ(v, 4096u);
  EXPECT_TRUE(host_env_parse_u32("0xFFFFFFFF", &v));
  for (const char* bad : {"", "12x", "-1", "0x100000000", "x"}) EXPECT_FALSE(host_env_parse_u32(bad, &v)) << bad;
  EXPECT_FALSE(host_env_parse_u32(nullptr, &v));
}

TEST(HostFs, AtomicReplaceKeepsOldFileOnFailureAndModeOnSuccess) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::string path = dir + "/card1.mcd";
  test_write_file(path, "old", 3);
  chmod(path.c_str(), 0640);
  std::string err;

  for (HostFsFault::Kind kind : {HostFsFault::kWriteFails, HostFsFault::kSyncFails, HostFsFault::kRenameFails}) {
    host_fs_clear_faults();
    host_fs_inject_fault({kind, "card1.mcd", 1});
    EXPECT_FALSE(host_file_replace_atomic(path, "newer", 5, &err)) << int(kind);
    std::vector<uint8_t> back;
    ASSERT_TRUE(host_file_read_all(path.c_str(), &back, 100, &err));
    EXPECT_EQ(std::string(back.begin(), back.end()), "old") << int(kind);
  }
  host_fs_clear_faults();
  ASSERT_TRUE(host_file_replace_atomic(path, "newer", 5, &err)) << err;
  std::vector<uint8_t> back;
  ASSERT_TRUE(host_file_read_all(path.c_str(), &back, 100, &err));
  EXPECT_EQ(std::string(back.begin(), back.end()), "newer");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary left behind.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(HostFs, AtomicReplaceThroughSymlinkReplacesTarget) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  test_write_file(dir + "/real.bin", "a", 1);
  ASSERT_EQ(symlink((dir + "/real.bin").c_str(), (dir + "/link.bin").c_str()), 0);
  std::string err;
  ASSERT_TRUE(host_file_replace_atomic(dir + "/link.bin", "bb", 2, &err)) << err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.bin"));
  EXPECT_EQ(std::filesystem::file_size(dir + "/real.bin"), 2u);
}

TEST(HostFs, ReadFaultsAndLimits) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::string path = dir + "/data.bin";
  test_write_file(path, "abcdef", 6);
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_FALSE(host_file_read_all(path.c_str(), &out, 5, &err)) << "larger than the limit";
  host_fs_inject_fault({HostFsFault::kShortRead, "data.bin", 4});
  EXPECT_FALSE(host_file_read_all(path.c_str(), &out, 100, &err));
  host_fs_clear_faults();
  host_fs_inject_fault({HostFsFault::kFlipByte, "data.bin", 1});
  ASSERT_TRUE(host_file_read_all(path.c_str(), &out, 100, &err));
  EXPECT_EQ(out[1], uint8_t('b' ^ 0xFF));
  EXPECT_EQ(out[2], uint8_t('c'));
  host_fs_clear_faults();
  host_fs_inject_fault({HostFsFault::kOpenFails, "data.bin", 0});
  EXPECT_EQ(host_file_open(path.c_str(), HostOpenMode::kRead), nullptr);
  host_fs_clear_faults();
}

TEST(HostFs, MkdirPAndStat) {
  test_reset_machine();
  std::string dir = test_temp_dir() + "/a/b/c";
  std::string err;
  ASSERT_TRUE(host_mkdir_p(dir, &err)) << err;
  ASSERT_TRUE(host_mkdir_p(dir, &err)) << "existing folder is fine";
  HostFileStat st{};
  ASSERT_TRUE(host_file_stat(dir.c_str(), &st));
  EXPECT_TRUE(st.is_dir);
  test_write_file(dir + "/f", "x", 1);
  EXPECT_FALSE(host_mkdir_p(dir + "/f", &err)) << "a file is not a folder";
}

TEST(HostTime, SleepsAndClockMove) {
  uint64_t t0 = host_time_us();
  host_sleep_us(0);
  host_sleep_ms(0);
  host_sleep_ms(2);
  EXPECT_GE(host_time_us() - t0, 2000u);
  EXPECT_GE(host_time_ms(), t0 / 1000);
}

int deep_recursion(int n) {
  volatile char pad[1024];
  pad[0] = char(n);
  return n == 0 ? pad[0] : deep_recursion(n - 1) + 1;
}

TEST(HostThread, GuestMainThreadHasLargeStack) {
  struct Probe {
    size_t stack;
    uintptr_t base, pos;
    int depth;
  } probe{};
  int rc = host_run_on_guest_main_thread(
      [](void* p) {
        auto* pr = static_cast<Probe*>(p);
        pr->stack = host_thread_stack_size();
        pr->base = host_thread_stack_base();
        pr->pos = host_thread_stack_position();
        pr->depth = deep_recursion(32 * 1024);  // ~32 MiB of frames: beyond any default stack
        return 7;
      },
      &probe);
  EXPECT_EQ(rc, 7);
  EXPECT_GE(probe.stack, kGuestMainStackBytes);
  EXPECT_LT(probe.pos, probe.base);
  EXPECT_GT(probe.pos, probe.base - probe.stack);
  EXPECT_EQ(probe.depth, 32 * 1024);
}

}  // namespace
