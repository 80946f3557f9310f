// Root counters, the VBlank tick and the SPU sample-boundary events (see
// devices/root_counters.h for the invariants).
//
// Sections: registers; advance and next event; VBlank tick; SPU sample
// events; save state and peek.
#include "devices/root_counters.h"

#include <cassert>
#include <cstring>

#include "audio/spu.h"
#include "core/cycle_scale.h"
#include "core/irq_delivery.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "devices/irq_controller.h"
#include "devices/sio.h"
#include "gpu/gpu_ports.h"
#include "platform/host_env.h"

TimerState g_timers;
VblankTickState g_vblank_tick;
SpuSampleEventState g_spu_sample_events;

namespace {

constinit EnvSwitch kSpuSampleEvents{"PSX_SPU_SAMPLE_EVENTS", EnvRule::kNotExactZero, true};

constexpr uint32_t kEvKindEnqueue = 9;   // event ring: something armed
constexpr uint32_t kEvKindDequeue = 10;  // event ring: something fired
constexpr uint32_t kEvKindVblank = 3;
constexpr uint32_t kEvDetailVblank = 16;
constexpr uint8_t kEvDetailTimer0 = 0x18;
constexpr uint32_t kVblankSioHoldPeriods = 10;
constexpr uint64_t kSampleEventTag = 0x55555555555555ull;

// Which counter, which register, or false outside the block.
inline bool decode(uint32_t address, uint32_t* n, uint32_t* k) {
  if (address < 0x1F801100u || address > 0x1F80112Fu) return false;
  *n = (address - 0x1F801100u) >> 4;
  *k = address & 0xFu;
  return true;
}

// The clock divisor of counter n in its current mode (1 = system clock).
inline uint32_t divisor(uint32_t n) {
  uint32_t mode = g_timers.mode[n];
  if (n == 0 && (mode & kTimerModeClock8)) return kTimerDotDivisor;
  if (n == 1 && (mode & kTimerModeClock8)) return g_irq_delivery.line_cycles != 0 ? g_irq_delivery.line_cycles : 1;
  if (n == 2 && (mode & kTimerModeClock9)) return kTimerEighthDivisor;
  return 1;
}

// One interrupt event of counter n; `reached_bit` is 11 for a target event,
// 12 for a wrap event (what toggle mode sets when the level falls).
void interrupt_event(uint32_t n, uint32_t reached_bit) {
  TimerState& t = g_timers;
  t.irq_events[n]++;
  if ((t.mode[n] & kTimerModeToggle) == 0) {
    t.mode[n] &= ~kTimerModeNoRequest;
    irq_raise(4 + n, n);
    t.mode[n] |= kTimerModeNoRequest;
  } else {
    t.toggle_level[n] ^= 1u;
    if (t.toggle_level[n] == 1) {
      t.mode[n] &= ~kTimerModeNoRequest;
      irq_raise(4 + n, n);
    } else {
      t.mode[n] |= kTimerModeNoRequest | reached_bit;
    }
  }
  if ((t.mode[n] & kTimerModeRepeat) == 0)
    t.mode[n] &= ~(kTimerModeIrqTarget | kTimerModeIrqWrap | kTimerModeRepeat);
}

// Counts `ticks` ticks of counter n in whole steps to the next target or wrap.
void count_ticks(uint32_t n, uint32_t ticks) {
  TimerState& t = g_timers;
  while (ticks != 0) {
    uint32_t value = t.value[n];
    uint32_t distance = (uint32_t(t.target[n]) - value) & 0xFFFFu;
    if (distance == 0) distance = 0x10000u;
    uint32_t to_wrap = 0x10000u - value;
    uint32_t step = ticks;
    if (distance < step) step = distance;
    if (to_wrap < step) step = to_wrap;
    t.value[n] = uint16_t(value + step);
    if (step == distance) {
      t.mode[n] |= kTimerModeReachedTarget;
      if (t.mode[n] & kTimerModeIrqTarget) {
        interrupt_event(n, kTimerModeReachedTarget);
        psx_evring_push(kEvKindDequeue, uint8_t(kEvDetailTimer0 + n), t.value[n]);
      }
      if (t.mode[n] & kTimerModeResetAtTarget) t.value[n] = 0;
    }
    if (value + step >= 0x10000u) {
      t.mode[n] |= kTimerModeReachedWrap;
      // Read after the target event: a one-shot event there disables it.
      if (t.mode[n] & kTimerModeIrqWrap) {
        interrupt_event(n, kTimerModeReachedWrap);
        psx_evring_push(kEvKindDequeue, uint8_t(kEvDetailTimer0 + n), t.value[n]);
      }
    }
    ticks -= step;
  }
}

}  // namespace

// ============================================================================
// Registers
// ============================================================================

uint32_t timer_read_register(uint32_t address) {
  uint32_t n = 0, k = 0;
  if (!decode(address, &n, &k)) return 0;
  TimerState& t = g_timers;
  switch (k) {
    case 0:
      return t.value[n];
    case 4: {
      uint32_t mode = t.mode[n];
      t.mode[n] = mode & ~(kTimerModeReachedTarget | kTimerModeReachedWrap);
      return mode;
    }
    case 8:
      return t.target[n];
    default:
      return 0;
  }
}

void timer_write_register(uint32_t address, uint32_t value) {
  uint32_t n = 0, k = 0;
  if (!decode(address, &n, &k)) return;
  TimerState& t = g_timers;
  switch (k) {
    case 0:
      t.value[n] = uint16_t(value);
      break;
    case 4:
      t.mode[n] = (value & 0x3FFu) | kTimerModeNoRequest;
      t.value[n] = 0;
      t.toggle_level[n] = 0;
      t.remainder[n] = 0;
      psx_evring_push(kEvKindEnqueue, uint8_t(kEvDetailTimer0 + n), t.target[n]);
      break;
    case 8:
      t.target[n] = uint16_t(value);
      break;
    default:
      break;
  }
}

// ============================================================================
// Advance and next event
// ============================================================================

void psx_timers_reset() {
  TimerState& t = g_timers;
  std::memset(t.value, 0, sizeof t.value);
  std::memset(t.mode, 0, sizeof t.mode);
  std::memset(t.target, 0, sizeof t.target);
  std::memset(t.toggle_level, 0, sizeof t.toggle_level);
  std::memset(t.remainder, 0, sizeof t.remainder);
}

void psx_timers_advance(uint32_t cycles) {
  if (cycles == 0) return;
  TimerState& t = g_timers;
  for (uint32_t n = 0; n < kTimerCount; n++) {
    uint32_t d = divisor(n);
    uint32_t ticks = cycles;
    if (d != 1) {
      uint64_t sum = uint64_t(t.remainder[n]) + cycles;
      t.remainder[n] = uint32_t(sum % d);
      if (sum < d) continue;
      ticks = uint32_t(sum / d);
    }
    count_ticks(n, ticks);
  }
}

uint32_t psx_timers_cycles_to_next_event(uint32_t irq_mask) {
  const TimerState& t = g_timers;
  uint32_t best = 0xFFFFFFFFu;
  for (uint32_t n = 0; n < kTimerCount; n++) {
    if ((irq_mask & (1u << (4 + n))) == 0) continue;
    uint32_t mode = t.mode[n];
    if ((mode & (kTimerModeIrqTarget | kTimerModeIrqWrap)) == 0) continue;
    uint32_t to_target = (uint32_t(t.target[n]) - t.value[n]) & 0xFFFFu;
    if (to_target == 0) to_target = 0x10000u;
    uint32_t to_wrap = 0x10000u - t.value[n];
    uint32_t ticks;
    if (mode & kTimerModeIrqTarget) ticks = (mode & kTimerModeIrqWrap) && to_wrap < to_target ? to_wrap : to_target;
    else ticks = to_wrap;
    uint64_t cycles = uint64_t(ticks) * divisor(n);
    cycles = cycles > t.remainder[n] ? cycles - t.remainder[n] : 0;
    uint32_t c = cycles > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(cycles);
    if (c < best) best = c;
  }
  return best;
}

void psx_timers_step_ticks(uint32_t ticks) {
  for (uint32_t i = 0; i < ticks; i++) {
    for (uint32_t n = 0; n < kTimerCount; n++) {
      if (n == 1 && (g_timers.mode[1] & kTimerModeClock8)) {
        count_ticks(1, g_irq_delivery.frame_lines);
      } else if (divisor(n) == 1) {
        count_ticks(n, 1);
      }
    }
  }
}

// ============================================================================
// VBlank tick
// ============================================================================

void psx_vblank_tick() {
  VblankTickState& v = g_vblank_tick;
  uint32_t seq = psx_sio_trace_total();
  if (seq != v.sio_seen) {
    v.sio_seen = seq;
    v.sio_active_cycle = psx_sched_now();
  }
  if (psx_irq_in_handler()) return;
  IrqDeliveryState& d = g_irq_delivery;
  while (d.vblank_period != 0 && d.vblank_phase >= d.vblank_period) {
    uint64_t now = psx_sched_now();
    if (psx_sio_card_active() &&
        now - v.sio_active_cycle < uint64_t(kVblankSioHoldPeriods) * d.vblank_period)
      return;  // the VBlank waits for the exchange; the phase keeps it
    d.vblank_phase -= d.vblank_period;
    d.safe_point_services = 0;
    psx_evring_push(kEvKindDequeue, kEvDetailVblank, uint32_t(now));
    psx_evring_push(kEvKindEnqueue, kEvDetailVblank, uint32_t(now + d.vblank_period));
    g_irq.i_stat |= 1u;
    psx_irq_update_line();
    psx_devtrace_record(0, 0);
    v.raised++;
    psx_evring_push_noaux(kEvKindVblank, 0);
    gpu_vblank();
    psx_sched_check_ram_gates();
    if (g_spu_sample_events.hook != nullptr) g_spu_sample_events.hook(0, 0);
  }
}

void psx_vblank_tick_reset() {
  g_vblank_tick.raised = 0;
  g_vblank_tick.sio_seen = psx_sio_trace_total();
  g_vblank_tick.sio_active_cycle = psx_sched_now();
}

// ============================================================================
// SPU sample events
// ============================================================================

namespace {
bool sample_switch_on() {
  SpuSampleEventState& s = g_spu_sample_events;
  if (s.switch_state < 0) s.switch_state = kSpuSampleEvents.on() ? 1 : 0;
  return s.switch_state != 0;
}
}  // namespace

uint32_t psx_spu_cycles_to_sample_event() {
  SpuSampleEventState& s = g_spu_sample_events;
  s.queries++;
  if (!sample_switch_on() || s.hook == nullptr || (psx_spu_control() & 0x40u) == 0) {
    s.skipped_off++;
    s.last_countdown = 0xFFFFFFFFu;
    return 0xFFFFFFFFu;
  }
  s.last_phase = psx_sched_now() % kSpuSampleCycles;
  s.last_countdown = kSpuSampleCycles - uint32_t(s.last_phase);
  return s.last_countdown;
}

void psx_spu_sample_event() {
  SpuSampleEventState& s = g_spu_sample_events;
  s.events++;
  if (!sample_switch_on() || s.hook == nullptr) return;
  if ((psx_spu_control() & 0x40u) == 0) return;
  uint64_t now = psx_sched_now();
  if (now % kSpuSampleCycles != 0) {
    s.skipped_between++;
    return;
  }
  s.fired++;
  s.hook(kSampleEventTag, (now / kSpuSampleCycles) * 256);
}

void psx_set_device_event_hook(DeviceEventHook hook) { g_spu_sample_events.hook = hook; }

// ============================================================================
// Save state and peek
// ============================================================================

void psx_timers_save_state(uint16_t values[3], uint32_t modes[3], uint16_t targets[3], uint32_t levels[3],
                           uint32_t remainders[3]) {
  const TimerState& t = g_timers;
  if (values != nullptr) std::memcpy(values, t.value, sizeof t.value);
  if (modes != nullptr) std::memcpy(modes, t.mode, sizeof t.mode);
  if (targets != nullptr) std::memcpy(targets, t.target, sizeof t.target);
  if (levels != nullptr) std::memcpy(levels, t.toggle_level, sizeof t.toggle_level);
  if (remainders != nullptr) std::memcpy(remainders, t.remainder, sizeof t.remainder);
}

void psx_timers_load_state(const uint16_t values[3], const uint32_t modes[3], const uint16_t targets[3],
                           const uint32_t levels[3], const uint32_t remainders[3]) {
  TimerState& t = g_timers;
  std::memcpy(t.value, values, sizeof t.value);
  std::memcpy(t.mode, modes, sizeof t.mode);
  std::memcpy(t.target, targets, sizeof t.target);
  std::memcpy(t.toggle_level, levels, sizeof t.toggle_level);
  std::memcpy(t.remainder, remainders, sizeof t.remainder);
}

namespace {
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

void psx_timers_state_save(uint8_t out[kTimerChunkBytes]) {
  const TimerState& t = g_timers;
  for (uint32_t n = 0; n < kTimerCount; n++) {
    put16(out + 0 + 2 * n, t.value[n]);
    put32(out + 6 + 4 * n, t.mode[n]);
    put16(out + 18 + 2 * n, t.target[n]);
    put32(out + 24 + 4 * n, t.toggle_level[n]);
    put32(out + 36 + 4 * n, t.remainder[n]);
  }
}

bool psx_timers_state_load(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length != kTimerChunkBytes) return false;
  TimerState& t = g_timers;
  for (uint32_t n = 0; n < kTimerCount; n++) {
    t.value[n] = get16(data + 0 + 2 * n);
    t.mode[n] = get32(data + 6 + 4 * n);
    t.target[n] = get16(data + 18 + 2 * n);
    t.toggle_level[n] = get32(data + 24 + 4 * n);
    t.remainder[n] = get32(data + 36 + 4 * n);
  }
  return true;
}

void psx_timers_peek(uint32_t n, uint16_t* value, uint16_t* target, uint32_t* mode, uint64_t* irq_events) {
  if (n >= kTimerCount) return;
  const TimerState& t = g_timers;
  if (value != nullptr) *value = t.value[n];
  if (target != nullptr) *target = t.target[n];
  if (mode != nullptr) *mode = t.mode[n];
  if (irq_events != nullptr) *irq_events = t.irq_events[n];
}

void psx_root_counters_reset_for_tests() {
  g_timers = TimerState{};
  g_vblank_tick = VblankTickState{};
  g_spu_sample_events = SpuSampleEventState{};
}
