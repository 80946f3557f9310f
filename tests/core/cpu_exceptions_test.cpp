// CPU exceptions and the untranslated-target handler.  Case groups:
// trampolines (a table of code shapes and where they continue); the
// targets that continue without a trampoline; the survive-and-log switch;
// the fatal reports and their crash lines.
#include "core/cpu_exceptions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

extern uint64_t g_stub_dispatch_misses;

namespace {

constexpr uint32_t kAt = 0x80050000u;

struct ExcTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  }
  void put(uint32_t address, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      std::memcpy(psx_mem_ram_base() + (address & g_mem.ram_mask), &w, 4);
      address += 4;
    }
  }
  std::string crash(void (*body)(GuestCpuContext*)) {
    std::string dir = test_temp_dir();
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) std::exit(3);
          body(&ctx);
        },
        ::testing::ExitedWithCode(1), "");
    std::vector<uint8_t> bytes;
    std::string error;
    if (!host_file_read_all((dir + "/psx_crash.txt").c_str(), &bytes, 1 << 16, &error)) return error;
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(ExcTest, TrampolinesContinueWhereTheyJump) {
  struct Case {
    const char* name;
    std::initializer_list<uint32_t> code;
    uint32_t next;
  } cases[] = {
      {"jr t3", {0x01600008}, 0x80061234u},
      {"j", {0x08000000 | (0x00060400 >> 2)}, 0x80060400u},
      // addiu t2, zero, 0xB0; jr t2; addiu t1, zero, 0x3F
      {"BIOS call stub", {0x240A00B0, 0x01400008, 0x2409003F}, 0x000000B0u},
      // lui t0, 0x8006; ori t0, t0, 0x8000; jr t0
      {"lui/ori/jr", {0x3C088006, 0x35088000, 0x01000008}, 0x80068000u},
      // lui t0, 0x8006; addiu t0, t0, -0x100; jr t0
      {"lui/addiu negative", {0x3C088006, 0x2508FF00, 0x01000008}, 0x8005FF00u},
      // lui t0, 0x8007; addiu t0, t0, 0; sll t1, a0, 2; addu t0, t0, t1; lw t0, 0(t0); nop; jr t0
      {"jump table", {0x3C088007, 0x25080000, 0x00044880, 0x01094021, 0x8D080000, 0x00000000, 0x01000008},
       0x80066660u},
  };
  for (const Case& c : cases) {
    SetUp();
    put(kAt, c.code);
    ctx.gpr[11] = 0x80061234u;
    ctx.gpr[4] = 2;
    put(0x80070008u, {0x80066660u});
    fail_fast_unknown_dispatch(&ctx, kAt, kAt & 0x1FFFFFFFu);
    EXPECT_EQ(ctx.pc, c.next) << c.name;
    if (std::strcmp(c.name, "BIOS call stub") == 0) {
      EXPECT_EQ(ctx.gpr[9], 0x3Fu);
    }
  }
}

TEST_F(ExcTest, TargetsThatReturnWithoutATrampoline) {
  const uint32_t targets[3][2] = {{0, 0}, {0x80000E10u, 0xE10}, {0xA0000E10u, 0xE10}};
  for (const auto& t : targets) {
    ctx.pc = 0x1234;
    fail_fast_unknown_dispatch(&ctx, t[0], t[1]);
    EXPECT_EQ(ctx.pc, 0u) << std::hex << t[0];
  }
  host_env_set("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  host_env_forget_all();
  ctx.pc = 0x1234;
  fail_fast_unknown_dispatch(&ctx, kAt, kAt & 0x1FFFFFFFu);  // a zero word: no trampoline
  EXPECT_EQ(ctx.pc, 0u) << "survive and log";
  EXPECT_EQ(g_stub_dispatch_misses, 1u);
  host_env_unset("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
}

TEST_F(ExcTest, FatalReports) {
  EXPECT_EQ(crash([](GuestCpuContext* c) { psx_cpu_break(c, 0x1C00, 0x80010000u); }),
            "BREAK @ PC=0x80010000, code=0x01C00\n");
  EXPECT_EQ(crash([](GuestCpuContext* c) {
              c->pc = 0x80010004u;
              psx_cpu_overflow(c);
            }),
            "OVERFLOW @ PC=0x80010004\n");
  std::string adel = crash([](GuestCpuContext* c) {
    c->gpr[31] = 0x80011111u;
    psx_cpu_address_error(c, 0x80020002u, 0x80010008u);
  });
  EXPECT_EQ(adel.rfind("ADEL: addr=0x80020002 PC=0x80010008 ra=0x80011111", 0), 0u) << adel;
  EXPECT_NE(adel.find("(hit #1)\n  Callback table at 0x800DFEE0: [0]=0x00000000"), std::string::npos);
  EXPECT_NE(adel.find("[10]=0x00000000\n  Mask=0x00000000 s0="), std::string::npos);
  // The sentinel outside a handler behaves like any aligned target.
  std::string sentinel = crash([](GuestCpuContext* c) { fail_fast_unknown_dispatch(c, 0x80000048u, 0x48); });
  EXPECT_EQ(sentinel.rfind("FAIL-FAST unknown dispatch: addr=0x80000048 phys=0x00000048", 0), 0u) << sentinel;
  EXPECT_EQ(sentinel.size(), 256u) << "cut at the report's 256 bytes, plus the newline";
  // A misaligned target is always fatal, with the dump and a RAM scan.
  host_env_set("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  put(0x80001230u, {0x80050002u});
  std::string dump = crash([](GuestCpuContext* c) { fail_fast_unknown_dispatch(c, 0x80050002u, 0x50002); });
  host_env_unset("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
  EXPECT_EQ(dump.rfind("DISPATCH FATAL: misaligned target 0x80050002\n  aligned form: 0x80050000\n", 0), 0u);
  EXPECT_NE(dump.find("RAM scan for 0x80050002:\n    RAM[0x80001230] = 0x80050002\n"), std::string::npos);
  EXPECT_NE(dump.find("RAM scan for 0x80050000:\n    (not found in live PSX RAM)\n"), std::string::npos);
}

}  // namespace
