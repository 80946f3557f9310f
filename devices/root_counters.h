// Root counters (0x1F801100-0x1F80112F), the VBlank tick and the SPU
// sample-boundary events: the three timed devices that the scheduler steps
// after DMA.  The counters raise lines 4-6, the VBlank tick line 0 (and calls
// the GPU's VBlank entry); the sample event only calls the device-event hook.
//
// Sections: state block; registers; scheduler entries; VBlank tick; SPU
// sample events; save state (chunk 5); peek for the watchdog.
//
// Invariants:
//  1. remainder[n] < divisor of counter n's clock (0 on the system clock).
//  2. Interrupt events happen only when a target or a wrap is crossed inside
//     psx_timers_advance; a mode write never raises anything.
//  3. A held VBlank is never lost: the phase keeps every period until a tick
//     that is allowed delivers them one after another.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kTimerCount = 3;
constexpr uint32_t kTimerDotDivisor = 5;     // counter 0 with mode bit 8
constexpr uint32_t kTimerEighthDivisor = 8;  // counter 2 with mode bit 9
constexpr uint32_t kSpuSampleCycles = 768;   // guest cycles per SPU output sample

// Mode register bits.
constexpr uint32_t kTimerModeResetAtTarget = 1u << 3;
constexpr uint32_t kTimerModeIrqTarget = 1u << 4;
constexpr uint32_t kTimerModeIrqWrap = 1u << 5;
constexpr uint32_t kTimerModeRepeat = 1u << 6;
constexpr uint32_t kTimerModeToggle = 1u << 7;
constexpr uint32_t kTimerModeClock8 = 1u << 8;   // counter 0 dot clock, counter 1 hblank
constexpr uint32_t kTimerModeClock9 = 1u << 9;   // counter 2 eighth clock
constexpr uint32_t kTimerModeNoRequest = 1u << 10;
constexpr uint32_t kTimerModeReachedTarget = 1u << 11;
constexpr uint32_t kTimerModeReachedWrap = 1u << 12;

struct TimerState {
  uint16_t value[kTimerCount];         // current counts; advance and guest writes
  uint32_t mode[kTimerCount];          // mode registers (bits above); guest writes, events
  uint16_t target[kTimerCount];        // targets; guest writes
  uint32_t toggle_level[kTimerCount];  // 0/1 level that toggle mode flips per event; 0 after a mode write
  uint32_t remainder[kTimerCount];     // clock cycles not yet turned into ticks (divided clocks)
  uint64_t irq_events[kTimerCount];    // interrupt events per counter (diagnostics)
};
extern TimerState g_timers;

using DeviceEventHook = void (*)(uint64_t, uint64_t);

struct VblankTickState {
  uint32_t sio_seen;          // SIO0 byte count last seen
  uint64_t sio_active_cycle;  // guest cycle at which that count last changed
  uint64_t raised;            // VBlanks delivered
};
extern VblankTickState g_vblank_tick;

struct SpuSampleEventState {
  int8_t switch_state = -1;    // PSX_SPU_SAMPLE_EVENTS: -1 not read, 0 off, 1 on
  DeviceEventHook hook;        // installed by start-up (the audio pump); null until then
  uint64_t last_phase;         // now mod 768 at the last query
  uint32_t last_countdown;     // the last answer of the query
  uint64_t queries;            // calls of psx_spu_cycles_to_sample_event
  uint64_t events;             // calls of psx_spu_sample_event
  uint64_t fired;              // hook calls at a boundary
  uint64_t skipped_off;        // calls answered "off" (switch, hook or SPUCNT bit 6)
  uint64_t skipped_between;    // events that were not on a boundary
};
extern SpuSampleEventState g_spu_sample_events;

// ---- Registers ----
// k = 0 value, 4 mode (then clears bits 11 and 12), 8 target; else 0.
uint32_t timer_read_register(uint32_t address);
// k = 0 value, 8 target, 4 mode: (data & 0x3FF) | 0x400 and the count,
// level and divider restart.  The bus merges narrow writes before calling.
void timer_write_register(uint32_t address, uint32_t value);

// ---- Scheduler entries ----
void psx_timers_reset();
void psx_timers_advance(uint32_t cycles);
// Fewest cycles until counter n reaches an interrupt event, counting only
// counters whose line (4 + n) is in the mask; 0xFFFFFFFF for none.
uint32_t psx_timers_cycles_to_next_event(uint32_t irq_mask);
// Counter 1 in hblank mode one tick per frame line, every counter on the
// system clock tick by tick; nothing in the runtime calls it.
void psx_timers_step_ticks(uint32_t ticks);

// ---- VBlank tick ----
// Delivers every VBlank the phase accumulator has reached (held inside a
// delivered interrupt and during a young SIO0 card exchange).
void psx_vblank_tick();
// Start-up and state load: zeroes the delivered count, takes the current SIO0
// byte count and cycle as the activity reference.
void psx_vblank_tick_reset();

// ---- SPU sample events ----
uint32_t psx_spu_cycles_to_sample_event();
void psx_spu_sample_event();
void psx_set_device_event_hook(DeviceEventHook hook);

// ---- Save state ----
// The five arrays (any pointer may be null on save; all required on load).
void psx_timers_save_state(uint16_t values[3], uint32_t modes[3], uint16_t targets[3], uint32_t levels[3],
                           uint32_t remainders[3]);
void psx_timers_load_state(const uint16_t values[3], const uint32_t modes[3], const uint16_t targets[3],
                           const uint32_t levels[3], const uint32_t remainders[3]);
// Chunk tag 5, 48 bytes, little-endian, packed:
//   offset 0   3 x u16  value[0..2]
//   offset 6   3 x u32  mode[0..2]
//   offset 18  3 x u16  target[0..2]
//   offset 24  3 x u32  toggle_level[0..2]
//   offset 36  3 x u32  remainder[0..2]
constexpr uint32_t kTimerChunkTag = 5;
constexpr uint32_t kTimerChunkBytes = 48;
void psx_timers_state_save(uint8_t out[kTimerChunkBytes]);
// Exactly 48 bytes; anything else fails with nothing changed.  Fields are
// stored as they stand.
[[nodiscard]] bool psx_timers_state_load(const uint8_t* data, uint32_t length);

// For the freeze watchdog's own thread (unlocked; stale values are fine).
// n <= 2; null out-parameters are skipped.
void psx_timers_peek(uint32_t n, uint16_t* value, uint16_t* target, uint32_t* mode, uint64_t* irq_events);

// Program-start state of all three blocks (tests).
void psx_root_counters_reset_for_tests();
