// Synthetic game entry tables for tests.
#include "tests/support/synthetic_game_tables.h"

#include <cstdlib>
#include <cstring>

#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/memory_map.h"
#include "tests/support/machine.h"

std::vector<SyntheticCall> g_synthetic_calls;
uint32_t g_synthetic_v0 = 41;

namespace {
// A translated function start returns with pc 0 and the stack and r31 as
// they were.
void record_body(GuestCpuContext* ctx, uint32_t entry_pc) {
  g_synthetic_calls.push_back({entry_pc, ctx->pc, psx_exec_phase});
  ctx->gpr[2] = g_synthetic_v0;
  ctx->pc = 0;
}
}  // namespace

void synthetic_add_row(SyntheticGameTables& t, uint32_t pc, uint32_t resume, uint32_t desc) {
  if (t.index.empty()) t.index.assign(kGameWordIndexEntries, 0);
  t.rows.push_back({pc, resume, desc, 1, record_body});
  t.index[((pc & 0x1FFFFFFFu) - kGameRangeStart) / 4] = GameWordIndex(t.rows.size());
}

void synthetic_install_example(SyntheticGameTables& t) {
  g_synthetic_calls.clear();
  t.descriptors = {{0x800F78B8, 2300}, {0x800FDBB8, 2020}, {0x800FDBB8, 2020}, {0x8018F5E8, 4}};
  synthetic_add_row(t, 0x800F78B8, 0, 0);
  synthetic_add_row(t, 0x800F790C, 0x800F790C, 0);
  synthetic_add_row(t, 0x800FDBB8, 0, 1);
  synthetic_add_row(t, 0x800FDC90, 0, 2);
  synthetic_add_row(t, 0x8018F5E8, 0, 3);
  t.tables = {t.index.data(), t.rows.data(), uint32_t(t.rows.size()), t.descriptors.data(),
              uint32_t(t.descriptors.size())};
  psx_game_tables_install(&t.tables);
  test_arm_guard_from_ram();
}
