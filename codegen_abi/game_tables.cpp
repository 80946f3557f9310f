// Game entry tables: installation, the row lookup and the dispatch of a game
// address to its host function.
#include "codegen_abi/game_tables.h"

#include "core/code_text_guard.h"
#include "core/guest_context.h"
#include "core/poll_point.h"
#include "core/vsync_skip.h"

uint32_t psx_static_tables_present;

namespace {
const GameTables* g_tables;
}

void psx_game_tables_install(const GameTables* tables) { g_tables = tables; }

const GameTables* psx_game_tables() { return g_tables; }

const GameEntryRecord* psx_game_row(uint32_t a) {
  const GameTables* t = g_tables;
  if (t == nullptr || (a & 3) != 0) return nullptr;
  uint32_t b = (a & 0x1FFFFFFFu) - kGameRangeStart;
  if (b > kGameIndexLastOffset) return nullptr;
  uint32_t i = t->word_index[b >> 2];
  if (i == 0 || i > t->row_count) return nullptr;
  const GameEntryRecord* row = &t->rows[i - 1];
  return row->pc == a ? row : nullptr;
}

int psx_game_func_valid(uint32_t a) {
  const GameEntryRecord* row = psx_game_row(a);
  if (row == nullptr || row->desc_count == 0) return 0;
  return psx_codetext_guard_check(&g_tables->descriptors[row->desc_index], row->desc_count) ? 1 : 0;
}

int psx_game_func_valid2(uint32_t a) {
  const GameEntryRecord* row = psx_game_row(a);
  if (row == nullptr || row->desc_count == 0) return 0;
  return psx_codetext_guard_check2(&g_tables->descriptors[row->desc_index], row->desc_count) ? 1 : 0;
}

int psx_game_is_entry(uint32_t a) { return psx_game_row(a) != nullptr ? 1 : 0; }

int psx_game_dispatch(GuestCpuContext* ctx, uint32_t a) {
  const GameEntryRecord* row = psx_game_row(a);
  if (row == nullptr || row->desc_count == 0) return 0;
  if (!psx_codetext_guard_check(&g_tables->descriptors[row->desc_index], row->desc_count)) return 0;
  psx_irq_poll_unless_polled(ctx, a);
  ctx->pc = row->resume;
  if (psx_vsync_query_hook(ctx, a) == 0) row->function(ctx, a);
  return 1;
}
