// Interrupt delivery state: the poll point's global block.  This module holds
// the part that the scheduler and the root counters share with it: the
// in-handler flag, the VBlank phase accumulator and period, and the guest
// video standard (lines and line length).  The poll point, the delivery and
// the handler escapes come with the run loop and add their fields here.
#pragma once
#include <cstdint>

constexpr uint32_t kVblankPeriodNtsc = 564480;  // 0x89D00 guest cycles per frame
constexpr uint32_t kVblankPeriodPal = 677376;   // 0xA5600
constexpr uint32_t kLineCyclesNtsc = 2146;
constexpr uint32_t kLineCyclesPal = 2157;
constexpr uint32_t kFrameLinesNtsc = 263;
constexpr uint32_t kFrameLinesPal = 314;

struct IrqDeliveryState {
  uint8_t in_handler;               // 1 while a delivered interrupt's handler runs
  uint32_t vblank_phase;            // guest cycles since the last VBlank; the VBlank tick subtracts periods
  uint32_t video_pal;               // guest video standard: 1 PAL, 0 NTSC; set by the GPU's display mode
  uint32_t vblank_period = kVblankPeriodNtsc;  // guest cycles per frame
  uint32_t line_cycles = kLineCyclesNtsc;      // guest cycles per scanline
  uint32_t frame_lines = kFrameLinesNtsc;      // scanlines per frame
  uint32_t video_standard_changes;  // PAL/NTSC switches
};
extern IrqDeliveryState g_irq_delivery;

inline uint8_t psx_irq_in_handler() { return g_irq_delivery.in_handler; }

uint32_t psx_vblank_phase();
void psx_vblank_set_phase(uint32_t phase);
// Adds n to the phase, then runs the VBlank tick (scheduler device step).
void psx_vblank_advance(uint32_t n);
// Period - phase, or 0 once the phase has reached the period.
uint32_t psx_vblank_cycles_left();
// Switches the standard; 1 when it changed, 0 when it was already set.
int psx_video_set_pal(int pal);
uint32_t psx_video_is_pal();
uint32_t psx_video_standard_changes();

// Program-start state (tests).
void psx_irq_delivery_reset_for_tests();
