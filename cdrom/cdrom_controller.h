// CD-ROM controller: what the memory bus and the scheduler use of it.  The
// CD-ROM issue fills in the rest.
#pragma once
#include <cstdint>

// Registers 0x1F801800-0x1F801803 (selected with the index register).
uint32_t psx_cdrom_read_register(uint32_t address);
void psx_cdrom_write_register(uint32_t address, uint32_t value);
// Cycles to the next response, interrupt or read deadline when bit 2 of the
// mask is set; 0xFFFFFFFF otherwise or with nothing pending.
uint32_t psx_cdrom_cycles_to_next_event(uint32_t irq_mask);
void psx_cdrom_event(uint32_t elapsed_cycles);
