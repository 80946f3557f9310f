// The widescreen scanner of interpreted code: the window of guest words
// around an instruction, the backward register traces over it, the search
// for backdrop clip sites (a screen x from the scratchpad divided through
// 0x66666667, the quotient then offset by two different constants) and the
// cached pattern tests of the engine's predicates.
//
// Sections: decoding; window; traces; clip-site search; pattern caches.
//
// Every scan runs once per instruction address and tracking generation and
// is bounded by the window (258 words); the traces also carry a step budget,
// because a hop to a branch may lead forward into a loop.
#include <algorithm>
#include <cstring>

#include "core/code_text_guard.h"
#include "core/interp_widescreen.h"
#include "core/interpreter.h"
#include "core/memory_map.h"
#include "gpu/ws_sites.h"

InterpWsState g_interp_ws;

namespace {

// ---- Decoding ----

inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t fn_of(uint32_t w) { return w & 63; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
inline int32_t simm_of(uint32_t w) { return int16_t(w & 0xFFFF); }

constexpr uint32_t kClipMultiplier = 0x66666667u;
constexpr uint32_t kScreenXSource = 0x1F800176u;  // this title's screen x in the scratchpad
constexpr int kConstLookback = 48;                // words before the MULT
constexpr int kConstDepth = 4;
constexpr int kSourceDepth = 8;
constexpr int kHiSearchWords = 16;
constexpr int kFollowWords = 8;
constexpr int kSignFixFollowWords = 14;
constexpr int kNoReg = 32;

inline bool is_jump_or_branch(uint32_t w) {
  uint32_t op = op_of(w);
  if (op >= 1 && op <= 7) return true;
  return op == 0 && (fn_of(w) == 0x08 || fn_of(w) == 0x09);
}

inline bool is_jalr(uint32_t w) { return op_of(w) == 0 && fn_of(w) == 0x09; }

// Whether the instruction writes general register r (r != 0).
bool writes_reg(uint32_t w, uint32_t r) {
  uint32_t op = op_of(w);
  switch (op) {
    case 0x00: {
      uint32_t fn = fn_of(w);
      if (fn == 0x08 || fn == 0x0C || fn == 0x0D || fn == 0x11 || fn == 0x13 || (fn >= 0x18 && fn <= 0x1B))
        return false;
      return rd_of(w) == r;
    }
    case 0x01:
      return (rt_of(w) & 0x10) != 0 && r == 31;
    case 0x03:
      return r == 31;
    case 0x10:
    case 0x12:
      return (rs_of(w) == 0 || rs_of(w) == 2) && rt_of(w) == r;
    default:
      if ((op >= 0x08 && op <= 0x0F) || (op >= 0x20 && op <= 0x26)) return rt_of(w) == r;
      return false;
  }
}

InterpWsWindow& win() { return g_interp_ws.window; }

// ---- Traces ----

// The one branch (REGIMM or opcodes 4-7) in the window whose target is
// index `target`; -1 when there is none or more than one.
int sole_branch_to(int target) {
  const InterpWsWindow& w = win();
  int found = -1;
  for (int b = 0; b < int(w.count); b++) {
    uint32_t op = op_of(w.words[b]);
    if (op != 1 && (op < 4 || op > 7)) continue;
    if (b + 1 + simm_of(w.words[b]) != target) continue;
    if (found >= 0) return -1;
    found = b;
  }
  return found;
}

// The index of the last writer of r before `position`, walking backward to
// `lower`; false when a call may have changed r, when the path is lost, or
// when no writer is found.  A word after a J's delay slot is reached only
// by a branch: the walk goes on from that branch's delay slot.
bool find_writer(int position, int lower, uint32_t r, int* budget, int* writer) {
  const InterpWsWindow& w = win();
  int e = std::min(position, int(w.count)) - 1;
  while (e >= lower && e >= 0) {
    if (--*budget < 0) return false;
    if (e >= 1 && op_of(w.words[e - 1]) == 0x02) {
      int b = sole_branch_to(e + 1);
      if (b < 0) return false;
      e = b + 1;
      continue;
    }
    uint32_t word = w.words[e];
    if (is_jalr(word)) return false;
    if (op_of(word) == 0x03 && (r < 16 || r > 23)) return false;
    if (writes_reg(word, r)) {
      *writer = e;
      return true;
    }
    e--;
  }
  return false;
}

bool const_trace(int position, int lower, uint32_t r, int depth, uint32_t* out, int* budget) {
  if (r == 0) {
    *out = 0;
    return true;
  }
  if (depth <= 0) return false;
  int e = 0;
  if (!find_writer(position, lower, r, budget, &e)) return false;
  uint32_t w = win().words[e];
  uint32_t v = 0;
  switch (op_of(w)) {
    case 0x0F:
      *out = w << 16;
      return true;
    case 0x09:
      if (!const_trace(e, lower, rs_of(w), depth - 1, &v, budget)) return false;
      *out = v + uint32_t(simm_of(w));
      return true;
    case 0x0D:
      if (!const_trace(e, lower, rs_of(w), depth - 1, &v, budget)) return false;
      *out = v | (w & 0xFFFF);
      return true;
    case 0x00:
      if ((fn_of(w) == 0x21 || fn_of(w) == 0x25) && (rs_of(w) == 0 || rt_of(w) == 0))
        return const_trace(e, lower, rs_of(w) != 0 ? rs_of(w) : rt_of(w), depth, out, budget);
      return false;
    default:
      return false;
  }
}

bool source_trace(int position, int lower, uint32_t r, int depth, int* budget) {
  if (r == 0 || depth <= 0) return false;
  int e = 0;
  if (!find_writer(position, lower, r, budget, &e)) return false;
  uint32_t w = win().words[e];
  uint32_t op = op_of(w);
  if (op == 0x21 || op == 0x25) {
    uint32_t base = 0;
    return const_trace(e, lower, rs_of(w), kConstDepth, &base, budget) &&
           base + uint32_t(simm_of(w)) == kScreenXSource;
  }
  if (op == 0x08 || op == 0x09) return source_trace(e, lower, rs_of(w), depth - 1, budget);
  if (op != 0) return false;
  switch (fn_of(w)) {
    case 0x21:
      return source_trace(e, lower, rs_of(w), depth - 1, budget) ||
             source_trace(e, lower, rt_of(w), depth - 1, budget);
    case 0x23:
      return source_trace(e, lower, rs_of(w), depth - 1, budget);
    case 0x25:
      if (rs_of(w) != 0 && rt_of(w) != 0) return false;
      return source_trace(e, lower, rs_of(w) != 0 ? rs_of(w) : rt_of(w), depth - 1, budget);
    default:
      return false;
  }
}

int trace_budget() { return 4 * int(kInterpWsWindowWords); }

// ---- Clip-site search ----

void add_site(InterpWsSite* out, uint32_t* n, uint32_t address, int32_t kind, int32_t delta) {
  for (uint32_t i = 0; i < *n; i++)
    if (out[i].address == address) return;
  if (*n < kInterpWsMaxSites) out[(*n)++] = {address, kind, delta};
}

// The MULT at i has the clip multiplier on one operand and the scratchpad
// screen x on the other.
bool clip_multiply(int i) {
  uint32_t w = win().words[i];
  int lower = std::max(0, i - kConstLookback);
  uint32_t ops[2] = {rs_of(w), rt_of(w)};
  for (int k = 0; k < 2; k++) {
    int budget = trace_budget();
    uint32_t v = 0;
    if (!const_trace(i, lower, ops[k], kConstDepth, &v, &budget) || v != kClipMultiplier) continue;
    budget = trace_budget();
    if (source_trace(i, lower, ops[1 - k], kSourceDepth, &budget)) return true;
  }
  return false;
}

// The move at k (of q into d) opens the six-word sign fix: SLL q, q, 16;
// BGEZ q, +3; ADDIU q, d, X; ADDU d, r0, r0; the same ADDIU again.
bool sign_fix_at(int k, uint32_t q, uint32_t d) {
  const uint32_t* w = win().words + k;
  uint32_t addiu = w[3];
  return w[1] == ((q << 16) | (q << 11) | (16u << 6)) && w[2] == ((1u << 26) | (q << 21) | (1u << 16) | 3u) &&
         (addiu >> 16) == ((0x09u << 10) | (d << 5) | q) && w[4] == ((d << 11) | 0x21u) && w[5] == addiu;
}

// Follows the quotient register from the word after the SRA and collects
// the two offsets A and B as sites.
void follow_quotient(int sra, uint32_t q, InterpWsSite* out, uint32_t* n_out) {
  const InterpWsWindow& win_ref = win();
  const int count = int(win_ref.count);
  bool a = false, b = false, delay = false;
  uint32_t ra = kNoReg;
  int32_t ia = 0, ib = 0;
  int a_at = 0, b_at = 0;
  int k = sra + 1;
  int end = std::min(sra + 1 + kFollowWords, count);
  while (k < count && (k < end || delay)) {
    if (a && b) break;
    const bool last = delay;
    const uint32_t w = win_ref.words[k];
    const uint32_t op = op_of(w), fn = fn_of(w), rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    if (op == 0x02) {
      if (last) break;
      delay = true;
      k++;
      continue;
    }
    if (is_jump_or_branch(w)) break;
    if (op == 0 && (fn == 0x21 || fn == 0x25) && ((rs == q && rt == 0) || (rs == 0 && rt == q))) {
      if (rd == q) break;
      if (a) {
        if (rd != ra) {
          b = true;
          ib = 0;
          b_at = k;
        }
      } else if (count - k - 1 >= 6 && sign_fix_at(k, q, rd)) {
        end = std::min(k + 1 + kSignFixFollowWords, count);
        k += 6;
        a = b = false;
        ra = kNoReg;
        if (last) break;
        continue;
      } else {
        a = true;
        ia = 0;
        ra = rd;
        a_at = k;
      }
    } else if (op == 0 && ((fn == 0x21 && rs != 0 && rt != 0) || fn == 0x23) && (rs == q || rt == q)) {
      if (a) break;
      q = rd;
    } else if ((op == 0x08 || op == 0x09) && rs == q && !(a && rt == ra)) {
      if (a) {
        b = true;
        ib = simm_of(w);
        b_at = k;
      } else {
        if (rt == q) return;
        a = true;
        ia = simm_of(w);
        ra = rt;
        a_at = k;
      }
    } else if (op == 0) {
      if (rd == q || (a && rd == ra)) break;
    } else if (op >= 0x08 && op <= 0x0F) {
      if (rt == q || (a && rt == ra)) break;
    }
    if (last) break;
    k++;
  }
  if (!a || !b || ia == ib) return;
  int32_t delta = ib > ia ? ib - ia : ia - ib;
  add_site(out, n_out, win_ref.base + 4u * uint32_t(a_at), ia < ib ? 1 : 2, delta);
  add_site(out, n_out, win_ref.base + 4u * uint32_t(b_at), ib > ia ? 2 : 1, delta);
}

// ---- Pattern caches ----

bool cached_pattern(InterpWsPatternEntry* cache, uint32_t pc, bool full) {
  uint32_t word = psx_interp_word_at(pc);
  uint32_t generation = g_dirty.generation;
  InterpWsPatternEntry& e = cache[(pc >> 2) & (kInterpWsCacheEntries - 1)];
  if (e.valid && e.address == pc && e.generation == generation && e.word == word) return e.result != 0;
  uint32_t index = psx_interp_ws_window_load(pc & 0x1FFFFFFFu, 512, 512, 257);
  const InterpWsWindow& w = win();
  bool result = psx_ws_match_store_pattern(w.words, int(w.count)) != 0 &&
                (!full || psx_ws_match_clip_branch(w.words, int(w.count), int(index)) != 0);
  e = {pc, generation, word, 1, uint8_t(result ? 1 : 0)};
  return result;
}

}  // namespace

// ---- Window ----

uint32_t psx_interp_ws_window_load(uint32_t phys, uint32_t before, uint32_t after, uint32_t cap) {
  InterpWsWindow& w = win();
  w.count = 0;
  w.base = 0;
  if (phys >= 0x800000u) return 0;
  phys &= g_mem.ram_mask & ~3u;
  uint32_t start = phys > before ? phys - before : 0;
  uint32_t end = std::min(phys + after, g_mem.ram_size);
  cap = std::min(cap, kInterpWsWindowWords);
  w.base = start;
  for (uint32_t a = start; a < end && w.count < cap; a += 4) std::memcpy(&w.words[w.count++], g_ram + a, 4);
  return (phys - start) / 4;
}

bool psx_interp_reg_const_trace(int position, int lower, uint32_t reg, int depth, uint32_t* out) {
  int budget = trace_budget();
  uint32_t v = 0;
  if (!const_trace(position, lower, reg & 31, depth, &v, &budget)) return false;
  *out = v;
  return true;
}

bool psx_interp_scratch_source_trace(int position, int lower, uint32_t reg, int depth) {
  int budget = trace_budget();
  return source_trace(position, lower, reg & 31, depth, &budget);
}

uint32_t psx_interp_ws_scan_window(InterpWsSite* out) {
  const InterpWsWindow& w = win();
  const int count = int(w.count);
  uint32_t n = 0;
  for (int i = 0; i < count; i++) {
    uint32_t word = w.words[i];
    if (op_of(word) != 0 || fn_of(word) != 0x18 || rs_of(word) == rt_of(word)) continue;
    if (!clip_multiply(i)) continue;
    // MFHI h, then SRA q, h, 5, before any jump or branch.
    uint32_t hi = kNoReg;
    for (int j = i + 1; j < count && j <= i + kHiSearchWords; j++) {
      uint32_t x = w.words[j];
      if (is_jump_or_branch(x)) break;
      if (op_of(x) != 0) continue;
      if (hi == kNoReg && fn_of(x) == 0x10) {
        hi = rd_of(x);
      } else if (hi != kNoReg && fn_of(x) == 0x03 && rt_of(x) == hi && sa_of(x) == 5) {
        follow_quotient(j, rd_of(x), out, &n);
        break;
      }
    }
  }
  return n;
}

bool psx_interp_ws_pattern_store(uint32_t pc) { return cached_pattern(g_interp_ws.store_patterns, pc, false); }
bool psx_interp_ws_pattern_full(uint32_t pc) { return cached_pattern(g_interp_ws.full_patterns, pc, true); }

void psx_interp_ws_reset() { std::memset(&g_interp_ws, 0, sizeof g_interp_ws); }
