// Memory-access trace record and replay, and the arming bookkeeping of the
// function-level lockstep compare.  Runs on the main thread only; the
// replaying interpreter's driver keeps replay_pc current so a divergence
// names the instruction that caused it.
#include "core/mem_trace.h"

#include <cstdio>

#include "core/function_trace.h"
#include "core/irq_delivery.h"

MemTrace g_memtrace;
MemTraceRecord g_memtrace_records[kMemTraceCapacity];
LockstepFuncState g_lockstep_func;
LockstepBlockState g_lockstep_block;

namespace {

void append(uint8_t kind, uint32_t address, uint32_t width, uint32_t value) {
  MemTrace& t = g_memtrace;
  if (t.count >= kMemTraceCapacity) {
    t.overflow = 1;
    return;
  }
  g_memtrace_records[t.count++] = MemTraceRecord{kind, uint8_t(width), address, value};
}

// Only the first divergence is kept.
void diverge(uint32_t kind, uint32_t address, uint32_t expected, uint32_t actual) {
  MemTrace& t = g_memtrace;
  if (t.diverged) return;
  t.diverged = 1;
  t.divergence_kind = kind;
  t.divergence_pc = t.replay_pc;
  t.divergence_address = address;
  t.divergence_expected = expected;
  t.divergence_actual = actual;
}

}  // namespace

void psx_memtrace_note_irq() {
  if (g_lockstep_func.armed) g_lockstep_func.irq_seen = 1;
  if (g_memtrace.state == 1) g_memtrace.irq_during_record = 1;
}

uint32_t psx_memtrace_read(uint32_t address, uint32_t width, uint32_t value) {
  MemTrace& t = g_memtrace;
  if (t.state == 1) {
    append(0, address, width, value);
    return value;
  }
  if (t.state != 2) return value;
  if (t.position >= t.count) {
    t.overrun = 1;
    return 0;
  }
  const MemTraceRecord& r = g_memtrace_records[t.position];
  if (r.kind == 0 && r.size == width && r.address == address) {
    t.position++;
    return r.value;
  }
  diverge(kTraceDivRead, address, address, r.address);
  return 0;
}

void psx_memtrace_write(uint32_t address, uint32_t width, uint32_t value) {
  MemTrace& t = g_memtrace;
  if (t.state == 1) {
    append(1, address, width, value);
    return;
  }
  if (t.state != 2) return;
  if (t.position >= t.count) {
    t.overrun = 1;
    return;
  }
  const MemTraceRecord& r = g_memtrace_records[t.position];
  if (r.kind == 1 && r.size == width && r.address == address) {
    if (r.value != value) diverge(kTraceDivWriteValue, address, value, r.value);
    t.position++;
    return;
  }
  diverge(kTraceDivWriteAddress, address, address, r.address);
}

void psx_memtrace_note_side_effect() {
  if (g_memtrace.phase == 1) g_memtrace.side_effect = 1;
}

bool psx_memtrace_record_begin() {
  MemTrace& t = g_memtrace;
  if (t.phase != 0 || t.state != 0 || t.replay != 0 || g_lockstep_func.armed) return false;
  t.count = t.position = 0;
  t.overflow = t.side_effect = t.diverged = t.overrun = t.irq_during_record = 0;
  t.divergence_kind = t.divergence_pc = t.divergence_address = t.divergence_expected = t.divergence_actual = 0;
  t.phase = 1;
  t.state = 1;
  return true;
}

bool psx_memtrace_record_end(uint32_t* count, uint32_t* irq) {
  MemTrace& t = g_memtrace;
  if (t.phase != 1) return false;
  t.state = 0;
  t.phase = 0;
  if (count != nullptr) *count = t.count;
  if (irq != nullptr) *irq = t.irq_during_record;
  return t.overflow == 0 && t.side_effect == 0;
}

bool psx_memtrace_replay_begin() {
  MemTrace& t = g_memtrace;
  if (t.phase != 0 || t.state != 0 || t.replay != 0 || t.overflow != 0 || t.side_effect != 0) return false;
  t.position = 0;
  t.diverged = t.overrun = 0;
  t.divergence_kind = t.divergence_pc = t.divergence_address = t.divergence_expected = t.divergence_actual = 0;
  t.phase = 2;
  t.replay = 1;
  t.state = 2;
  return true;
}

bool psx_memtrace_replay_end(uint32_t* position, uint32_t* kind, uint32_t* pc, uint32_t* address,
                             uint32_t* expected, uint32_t* actual) {
  MemTrace& t = g_memtrace;
  if (t.phase != 2) return false;
  t.state = 0;
  t.replay = 0;
  t.phase = 0;
  if (position != nullptr) *position = t.position;
  if (kind != nullptr) *kind = t.diverged ? t.divergence_kind : 0;
  if (pc != nullptr) *pc = t.divergence_pc;
  if (address != nullptr) *address = t.divergence_address;
  if (expected != nullptr) *expected = t.divergence_expected;
  if (actual != nullptr) *actual = t.divergence_actual;
  return t.position == t.count && t.overrun == 0 && t.diverged == 0;
}

void psx_memtrace_abort() {
  g_memtrace.state = 0;
  g_memtrace.replay = 0;
  g_memtrace.phase = 0;
  g_memtrace.irq_during_record = 0;
}

void psx_memtrace_suspend() { g_memtrace.suspend_depth++; }
void psx_memtrace_resume() {
  if (g_memtrace.suspend_depth > 0) g_memtrace.suspend_depth--;
}

// ---- Function-level lockstep compare ----

void psx_lockstep_block_window(uint32_t lo, uint32_t hi) {
  g_lockstep_block.first_frame = lo;
  g_lockstep_block.last_frame = hi;
}
void psx_lockstep_block_record_only(uint32_t flag) { g_lockstep_block.record_only = flag != 0; }

// No comparison runs here (see LockstepBlockState and psx_lockstep_func_finish),
// so nothing is ever found and the stored trace is empty.
size_t psx_lockstep_block_report(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  int n = std::snprintf(buffer, size,
                        "{\"found\":0,\"kind\":\"none\",\"frame\":0,\"block\":\"0x%08X\",\"pc\":\"0x%08X\","
                        "\"addr\":\"0x%08X\",\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\","
                        "\"reg\":0,\"blocks_checked\":%llu,\"window\":[%u,%u],\"div_idx\":0,\"trace\":[]}",
                        0u, 0u, 0u, 0u, 0u, (unsigned long long)g_lockstep_block.blocks_checked,
                        g_lockstep_block.first_frame, g_lockstep_block.last_frame);
  return n < 0 ? 0 : size_t(n) < size ? size_t(n) : size - 1;
}

size_t psx_lockstep_func_report(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const LockstepFuncState& l = g_lockstep_func;
  int n = std::snprintf(
      buffer, size,
      "{\"found\":%u,\"kind\":\"none\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
      "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":0,\"segments_checked\":%llu,"
      "\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,"
      "\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":0,\"replay_ops\":0,\"steps\":0,"
      "\"div_idx\":0,\"trace\":[]}",
      l.found, l.frame, l.entry, 0u, 0u, 0u, 0u, (unsigned long long)l.segments_checked,
      (unsigned long long)l.skipped_irq, (unsigned long long)l.skipped_overflow,
      (unsigned long long)l.skipped_unhandled, (unsigned long long)l.skipped_conflict,
      (unsigned long long)l.skipped_disabled, l.first_frame, l.last_frame);
  return n < 0 ? 0 : size_t(n) < size ? size_t(n) : size - 1;
}

void psx_lockstep_func_window(uint32_t lo, uint32_t hi) {
  g_lockstep_func.first_frame = lo;
  g_lockstep_func.last_frame = hi;
}
void psx_lockstep_func_record_only(uint32_t flag) { g_lockstep_func.record_only = flag != 0; }

uint32_t psx_lockstep_func_arm(GuestCpuContext* ctx, uint32_t pc) {
  LockstepFuncState& l = g_lockstep_func;
  if (l.last_frame == 0 || ctx == nullptr || l.found != 0) return 0;
  if (g_memtrace.state != 0 || g_memtrace.replay != 0 || l.armed) {
    l.skipped_conflict++;
    return 0;
  }
  if (psx_irq_in_handler()) {
    l.skipped_irq++;
    return 0;
  }
  uint32_t frame = psx_frame_counter();
  if (frame < l.first_frame || frame > l.last_frame) {
    l.skipped_disabled++;
    return 0;
  }
  uint32_t p = pc & 0x1FFFFFFFu;
  if (p <= 0xFFFFu || p >= 0x800000u) return 0;
  l.entry = pc;
  l.frame = frame;
  l.armed = 1;
  l.irq_seen = 0;
  l.snapshot_taken = 0;
  return pc;
}

void psx_lockstep_func_finish(GuestCpuContext* ctx, uint32_t token) {
  LockstepFuncState& l = g_lockstep_func;
  if (token == 0 || !l.armed) return;
  g_memtrace.state = 0;
  l.armed = 0;
  // The entry snapshot is never taken in this system, so every armed call
  // ends unhandled; the compare itself lives with the tests' lockstep helper.
  if (token != l.entry) l.skipped_conflict++;
  else if (!l.snapshot_taken || ctx == nullptr) l.skipped_unhandled++;
  else if (l.irq_seen) l.skipped_irq++;
  else if (g_memtrace.overflow) l.skipped_overflow++;
  else l.segments_checked++;
}
