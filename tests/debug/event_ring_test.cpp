// The event ring: record stamping, the dump file and the tail buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/memory_bus.h"
#include "debug/rings/event_ring.h"
#include "devices/irq_controller.h"
#include "tests/support/machine.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(EventRing, RecordCarriesWhereTheGuestWas) {
  test_reset_machine();
  last_store_pc = 0x80011110u;
  psx_current_func = 0x80022220u;
  g_irq.i_stat = 0x5;
  g_irq.i_mask = 0xD;
  psx_exec_phase = 1;
  psx_evring_push(5, 2, 0x01000401u);
  psx_exec_phase = 3;
  psx_evring_push_noaux(11, 0);
  const std::string path = test_temp_dir() + "/ring.json";
  ASSERT_EQ(psx_evring_dump_file(path.c_str()), 2);
  EXPECT_EQ(read_file(path),
            "[{\"seq\":0,\"cycle\":0,\"kind\":\"DMA_KICK\",\"mode\":\"INTERP\",\"pc\":\"0x80011110\","
            "\"func\":\"0x80022220\",\"ovl\":\"0x00000000\",\"istat\":\"0x00000005\",\"imask\":\"0x0000000D\","
            "\"detail\":2,\"aux\":\"0x01000401\"},\n"
            "{\"seq\":1,\"cycle\":0,\"kind\":\"NONE\",\"mode\":\"STATIC\",\"pc\":\"0x80011110\","
            "\"func\":\"0x80022220\",\"ovl\":\"0x00000000\",\"istat\":\"0x00000005\",\"imask\":\"0x0000000D\","
            "\"detail\":0,\"aux\":\"0x00000000\"}]\n");
  EXPECT_STREQ(psx_evring_mode_name(0), "UNKNOWN");
}

TEST(EventRing, EmptyDumpAndTailAndUnwritablePath) {
  test_reset_machine();
  psx_evring_push(1, 0, 0);
  psx_evring_clear();
  const std::string path = test_temp_dir() + "/ring.json";
  EXPECT_EQ(psx_evring_dump_file(path.c_str()), 0);
  EXPECT_EQ(read_file(path), "[]\n");
  char buffer[1024];
  EXPECT_EQ(psx_evring_tail_json(buffer, sizeof buffer, 10), 23);
  EXPECT_STREQ(buffer, "{\"total\":0,\"events\":[]}");
  EXPECT_EQ(psx_evring_dump_file((test_temp_dir() + "/missing/ring.json").c_str()), -1);
}

TEST(EventRing, WrapKeepsTheNewestInOrder) {
  test_reset_machine();
  const uint64_t k = 5;
  for (uint64_t i = 0; i < kEventRingSize + k; i++) psx_evring_push(9, 1, uint32_t(i));
  const std::string path = test_temp_dir() + "/ring.json";
  ASSERT_EQ(psx_evring_dump_file(path.c_str()), int32_t(kEventRingSize));
  std::ifstream f(path);
  std::string line, first, last;
  size_t lines = 0;
  while (std::getline(f, line)) {
    if (lines++ == 0) first = line;
    last = line;
  }
  EXPECT_EQ(lines, kEventRingSize);
  EXPECT_EQ(first.rfind("[{\"seq\":5,", 0), 0u) << first;
  EXPECT_NE(last.find("\"seq\":65540,"), std::string::npos) << last;
}

TEST(EventRing, TailCountsAndCapacity) {
  test_reset_machine();
  for (int i = 0; i < 300; i++) psx_evring_push(10, 28, 1);
  // Count 0 or less means 256.
  std::vector<char> big(300 * 256 + 512);
  psx_evring_tail_json(big.data(), int32_t(big.size()), 0);
  std::string s(big.data());
  EXPECT_EQ(s.rfind("{\"total\":300,\"events\":[{\"seq\":44,", 0), 0u);
  EXPECT_EQ(s.substr(s.size() - 2), "]}");

  // A small buffer stops before a record would start at capacity - 600.
  char small[2000];
  const int32_t n = psx_evring_tail_json(small, sizeof small, 300);
  s = small;
  EXPECT_EQ(size_t(n), s.size());
  EXPECT_LT(n, int32_t(sizeof small));
  EXPECT_EQ(s.substr(s.size() - 2), "]}");
  const size_t last = s.rfind(",{\"seq\":");
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(last, sizeof small - 600) << "the last record started below capacity - 600";
  EXPECT_GE(s.size() - 2, sizeof small - 600) << "and the next would not have";
  EXPECT_NE(s.find("{\"seq\":0,"), std::string::npos) << "oldest of the 300 first";
}

}  // namespace
