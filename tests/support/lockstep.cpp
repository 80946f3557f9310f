// The tests' lockstep compare: record translated, replay interpreted, then
// an ordinary interpreted run for the timing the replay cannot show.
#include "tests/support/lockstep.h"

#include <cstdio>
#include <cstring>

#include "codegen_abi/unit_helpers.h"
#include "core/interpreter.h"
#include "core/mem_trace.h"
#include "core/scheduler.h"

namespace {

constexpr int kPathCap = 250000;

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::string pair(const char* what, uint32_t interp, uint32_t translated) {
  return std::string(what) + ": interpreted " + hex(interp) + ", translated " + hex(translated);
}

// Interprets from the snapshot's entry while pc stays inside the range.
// Returns the steps taken (kPathCap + 1 when capped, -1 on a refusal).
int interpret(const LockstepRun& run, GuestCpuContext* ctx, uint32_t* next) {
  psx_interp_reset_load_delay();
  g_interp.abort = 0;
  // A call leaves the range as a plain jump, as the translated code leaves
  // at it, in the timing run as in the replay.
  const uint8_t slice = g_interp.precise_slice;
  g_interp.precise_slice = 1;
  struct Restore {
    uint8_t v;
    ~Restore() { g_interp.precise_slice = v; }
  } restore{slice};
  uint32_t pc = run.entry != 0 ? run.entry : run.start;
  int steps = 0;
  for (; pc >= run.start && pc < run.end; steps++) {
    if (steps == kPathCap) return kPathCap + 1;
    g_memtrace.replay_pc = pc;
    uint32_t n = 0;
    pc = mips_interpret(ctx, pc, psx_interp_word_at(pc), &n) ? ctx->pc : n;
    if (g_interp.abort) return -1;
  }
  psx_interp_commit_load_delay(ctx);
  *next = pc;
  return steps;
}

}  // namespace

std::string lockstep_compare(const LockstepRun& run) {
  // 1. Translated, recording.
  run.restore();
  GuestCpuContext tr = run.snapshot;
  tr.pc = 0;
  if (!psx_memtrace_record_begin()) return "record: the trace is busy";
  uint32_t tr_next = run.translated(&tr);
  psx_unit_flush_cycles();
  uint32_t count = 0, irq = 0;
  if (!psx_memtrace_record_end(&count, &irq)) return "record: the trace overflowed or hit the isolated cache";
  uint64_t tr_now = psx_sched_now();
  if (run.before_replay) {
    run.before_replay();
    count = g_memtrace.count;  // the hook may have dropped records
  }

  // 2. Interpreted, replaying.
  run.restore();
  GuestCpuContext in = run.snapshot;
  uint32_t in_next = 0;
  if (!psx_memtrace_replay_begin()) return "record: the replay cannot start";
  int steps = interpret(run, &in, &in_next);
  uint32_t position = 0, kind = 0, pc = 0, address = 0, expected = 0, actual = 0;
  psx_memtrace_replay_end(&position, &kind, &pc, &address, &expected, &actual);
  static const char* const kKinds[] = {"", "read-addr", "write-addr", "write-val"};
  if (kind >= 1 && kind <= 3)
    return std::string(kKinds[kind]) + " at pc " + hex(pc) + " address " + hex(address) + ": interpreted " +
           hex(expected) + ", translated " + hex(actual);
  if (g_memtrace.overrun) return "trace-exhausted: the interpreter made more accesses than the " +
                                 std::to_string(count) + " recorded";
  if (steps > kPathCap) return "path-cap: still inside the range after " + std::to_string(kPathCap) + " steps";
  if (steps < 0)
    return std::string("unsupported: ") + (g_interp.abort_message ? g_interp.abort_message : "") + " at " +
           hex(g_interp.abort_pc);
  if (position != count)
    return "trace-leftover: replayed " + std::to_string(position) + " of " + std::to_string(count) + " accesses";
  if (in_next != tr_next) return pair("pc", in_next, tr_next);
  for (int r = 0; r < 32; r++)
    if (in.gpr[r] != tr.gpr[r]) return pair(("gpr r" + std::to_string(r)).c_str(), in.gpr[r], tr.gpr[r]);
  if (in.hi != tr.hi) return pair("hi", in.hi, tr.hi);
  if (in.lo != tr.lo) return pair("lo", in.lo, tr.lo);

  // 3. Interpreted, ordinary: guest time and the interlock bytes.
  run.restore();
  GuestCpuContext tm = run.snapshot;
  if (interpret(run, &tm, &in_next) < 0) return "unsupported: the timing run refused";
  psx_unit_flush_cycles();
  uint64_t in_now = psx_sched_now();
  if (in_now != tr_now)
    return "cycles: interpreted " + std::to_string(in_now) + ", translated " + std::to_string(tr_now);
  if (std::memcmp(tm.load_countdown, tr.load_countdown, sizeof tm.load_countdown) != 0)
    return "interlock: load countdowns differ";
  if (tm.stalled_reg != tr.stalled_reg || tm.last_load_reg != tr.last_load_reg ||
      tm.pending_load_reg != tr.pending_load_reg || tm.pending_load_delay != tr.pending_load_delay ||
      tm.muldiv_deadline != tr.muldiv_deadline || tm.gte_deadline != tr.gte_deadline)
    return "interlock: load or multiply/GTE interlock state differs";
  return "";
}
