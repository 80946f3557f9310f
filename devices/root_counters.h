// Root counters, the VBlank tick and the SPU sample event: what the memory
// bus and the scheduler use of them.  The timers issue fills in the rest.
#pragma once
#include <cstdint>

// Registers 0x1F801100-0x1F80112F.
uint32_t timer_read_register(uint32_t address);
void timer_write_register(uint32_t address, uint32_t value);
// Scheduler: advance by elapsed cycles; cycles to the next counter event
// whose interrupt line is in the mask (0xFFFFFFFF: every event).
void psx_timers_advance(uint32_t cycles);
uint32_t psx_timers_cycles_to_next_event(uint32_t irq_mask);
// Delivers every VBlank that the phase accumulator has reached.
void psx_vblank_tick();
// SPU sample boundary: cycles until the next one, and its event.
uint32_t psx_spu_cycles_to_sample_event();
void psx_spu_sample_event();
