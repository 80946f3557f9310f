// CPU exceptions and the untranslated-target handler.  The reports are
// formatted into fixed buffers (no allocation: these run deep inside guest
// code, in frames an escape may cross) and end in psx_crash_line.
#include "core/cpu_exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "core/crash_line.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_map.h"
#include "core/poll_point.h"
#include "debug/run_report.h"
#include "platform/host_env.h"

namespace {

constinit EnvSwitch kFailFast{"PSX_FAIL_FAST_UNKNOWN_DISPATCH", EnvRule::kNotLeadingZero, true};

uint64_t g_sentinel_reaches;

// Appends to a bounded text; the text stays terminated and is cut at the end.
struct Text {
  char* buf;
  size_t cap;
  size_t len;
};

static_assert(std::is_trivially_destructible_v<Text>);

void append(Text& t, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void append(Text& t, const char* fmt, ...) {
  if (t.len + 1 >= t.cap) return;
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(t.buf + t.len, t.cap - t.len, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  t.len += size_t(n);
  if (t.len >= t.cap) t.len = t.cap - 1;
}

inline uint32_t rd(GuestCpuContext* ctx, uint32_t a) { return ctx->mem.read32(a); }
inline uint32_t sext16(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }

// Short jump sequences that stand at untranslated addresses (the BIOS call
// stubs, far-jump thunks, jump tables).  True with the continuation in *out.
bool trampoline(GuestCpuContext* ctx, uint32_t t, uint32_t* out) {
  const uint32_t w0 = rd(ctx, t), w1 = rd(ctx, t + 4), w2 = rd(ctx, t + 8);
  const uint32_t op = w0 >> 26;
  if (op == 0) {
    if ((w0 & 0x3F) != 8) return false;
    *out = ctx->gpr[(w0 >> 21) & 31];
    return true;
  }
  if (op == 2) {
    *out = (t & 0xF0000000u) | ((w0 & 0x03FFFFFFu) << 2);
    return true;
  }
  if (op == 9) {
    uint32_t rs = (w0 >> 21) & 31, rt = (w0 >> 16) & 31;
    if (rs != 0 || (w1 & 0xFC1FFFFFu) != 8 || ((w1 >> 21) & 31) != rt) return false;
    *out = sext16(w0);
    if ((w2 & 0xFFE00000u) == 0x24000000u) {
      uint32_t r = (w2 >> 16) & 31;
      if (r != 0) ctx->gpr[r] = sext16(w2);
    }
    return true;
  }
  if (op == 15) {
    const uint32_t l = (w0 >> 16) & 31;
    const uint32_t hi = (w0 & 0xFFFF) << 16;
    const uint32_t same_regs = (l << 21) | (l << 16);
    uint32_t value;
    if ((w1 & 0xFFFF0000u) == (0x34000000u | same_regs))
      value = hi | (w1 & 0xFFFF);
    else if ((w1 & 0xFFFF0000u) == (0x24000000u | same_regs))
      value = hi + sext16(w1);
    else
      return false;
    if (w2 == ((l << 21) | 8)) {
      *out = value;
      return true;
    }
    // Jump table: SLL d, x, 2; ADD(U) L, L, d; LW L, imm(L); [NOP]; JR L.
    if ((w2 & 0xFC0007FFu) != 0x80) return false;
    const uint32_t d = (w2 >> 11) & 31, x = (w2 >> 16) & 31;
    const uint32_t w3 = rd(ctx, t + 12);
    if ((w3 & 0xFC0007FEu) != 0x20 || ((w3 >> 21) & 31) != l || ((w3 >> 16) & 31) != d ||
        ((w3 >> 11) & 31) != l)
      return false;
    const uint32_t w4 = rd(ctx, t + 16);
    if ((w4 & 0xFFFF0000u) != (0x8C000000u | same_regs)) return false;
    uint32_t w5 = rd(ctx, t + 20);
    if (w5 == 0) w5 = rd(ctx, t + 24);
    if (w5 != ((l << 21) | 8)) return false;
    *out = rd(ctx, value + 4 * ctx->gpr[x]);
    return true;
  }
  return false;
}

[[noreturn]] void misaligned_dump(GuestCpuContext* ctx, uint32_t t, uint32_t phys) {
  static char buf[16384];
  Text s{buf, sizeof buf, 0};
  buf[0] = '\0';
  const uint32_t* r = ctx->gpr;
  const uint32_t* c = ctx->cop0;
  append(s,
         "DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
         "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
         "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
         "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
         t, t & ~3u, phys, ctx->pc, r[31], r[25], r[2], r[4], r[5], r[6], r[7], c[kCop0Epc], c[kCop0Sr],
         c[kCop0Cause]);
  const uint64_t total = psx_dispatch_tail_count();
  const uint32_t shown = total < 32 ? uint32_t(total) : 32;
  append(s, "\n  dispatch_tail (last %d of %llu):\n", int(shown), static_cast<unsigned long long>(total));
  for (uint32_t i = 0; i < shown && s.len < 16336; i++)
    append(s, "    [%3d] 0x%08X\n", int(i), psx_dispatch_tail_entry(i));
  const uint32_t values[2] = {t, t & ~3u};
  const uint8_t* ram = psx_mem_ram_base();
  const uint32_t ram_size = psx_mem_ram_size();
  for (int k = 0; k < (values[0] != values[1] ? 2 : 1); k++) {
    append(s, "\n  RAM scan for 0x%08X:\n", values[k]);
    int found = 0;
    for (uint32_t off = 0; off + 4 <= ram_size && found < 16 && s.len <= 16319; off += 4) {
      uint32_t w = uint32_t(ram[off]) | uint32_t(ram[off + 1]) << 8 | uint32_t(ram[off + 2]) << 16 |
                   uint32_t(ram[off + 3]) << 24;
      if (w != values[k]) continue;
      append(s, "    RAM[0x%08X] = 0x%08X\n", 0x80000000u + off, w);
      found++;
    }
    if (found == 0) append(s, "    (not found in live PSX RAM)\n");
  }
  std::fputs(buf, stderr);
  std::fflush(stderr);
  psx_crash_line(buf);
}

}  // namespace

void psx_cpu_break(GuestCpuContext*, uint32_t code, uint32_t pc) {
  char line[128];
  std::snprintf(line, sizeof line, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
  psx_crash_line(line);
}

void psx_cpu_overflow(GuestCpuContext* ctx) {
  char line[128];
  std::snprintf(line, sizeof line, "OVERFLOW @ PC=0x%08X", ctx->pc);
  psx_crash_line(line);
}

void psx_cpu_address_error(GuestCpuContext* ctx, uint32_t address, uint32_t pc) {
  char buf[1024];
  Text s{buf, sizeof buf, 0};
  buf[0] = '\0';
  const uint32_t* r = ctx->gpr;
  append(s,
         "ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n"
         "  Callback table at 0x800DFEE0:",
         address, pc, r[31], r[2], r[4], r[25], 1);
  for (uint32_t i = 0; i <= 10; i++) append(s, " [%d]=0x%08X", int(i), rd(ctx, 0x800DFEE0u + 4 * i));
  append(s, "\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X", rd(ctx, 0x800DFF0Cu), r[16], r[17], r[18]);
  psx_crash_line(buf);
}

void fail_fast_unknown_dispatch(GuestCpuContext* ctx, uint32_t t, uint32_t phys) {
  if (t == kExceptionReturnSentinel) {
    if (psx_irq_in_handler()) {
      ctx->pc = 0;
      psx_irq_leave_handler();
    }
    g_sentinel_reaches++;
  } else if (t == 0) {
    ctx->pc = 0;
    return;
  }
  if (phys == 0x00000E10u) {
    ctx->pc = 0;
    return;
  }
  if ((t & 3) != 0) misaligned_dump(ctx, t, phys);
  uint32_t next = 0;
  if (trampoline(ctx, t, &next)) {
    ctx->pc = next;
    return;
  }
  const uint32_t* r = ctx->gpr;
  psx_dispatch_miss_note(t, phys, r[31], r[4], r[5]);
  if (!kFailFast.on()) {
    ctx->pc = 0;
    return;
  }
  psx_run_report("fail_fast_unknown_dispatch", nullptr);
  // The line is cut at 256 bytes, as every fail-fast report is.
  char line[256];
  Text s{line, sizeof line, 0};
  line[0] = '\0';
  append(s,
                "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X — see "
                "psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS ROM, seed it — "
                "recompiler/seeds/ — and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n",
                t, phys, r[31], r[4], r[5]);
  psx_crash_line(line);
}

uint64_t psx_cpu_sentinel_reaches() { return g_sentinel_reaches; }

void psx_cpu_exceptions_reset_for_tests() { g_sentinel_reaches = 0; }
