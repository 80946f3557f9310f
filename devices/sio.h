// SIO0 port (controllers and memory cards): what the memory bus, the
// interrupt controller and the scheduler use of it.  The SIO issue fills in
// the rest.
#pragma once
#include <cstdint>

// Registers 0x1F801040-0x1F80105F.
uint32_t psx_sio_read_register(uint32_t address);
void sio_write_register(uint32_t address, uint32_t value);
// Advances the port by the cycles given (0: only lets expired delays fire).
void psx_sio_tick(uint32_t cycles);
// The handoff log of I_MASK writes.
void psx_sio_note_imask_write(uint32_t old_mask, uint32_t new_mask);
// Scheduler: advance; cycles to the next event whose line is in the mask.
void psx_sio_advance(uint32_t cycles);
uint32_t psx_sio_cycles_to_next_event(uint32_t irq_mask);
