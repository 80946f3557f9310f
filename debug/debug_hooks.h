// Diagnostic hooks the memory bus and the devices call: parity trace, RAM
// write watch, frame recorder, I/O trace hooks and the device trace ring.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// The guest context the debug port was handed at start-up (null before).
extern GuestCpuContext* psx_debug_port_context;
// Non-zero while a frame is being recorded.
extern int32_t psx_framerec_armed;

void psx_parity_note_store(uint32_t physical, uint32_t width, uint32_t writer_pc);
void psx_ramwatch_note_write(uint32_t physical, uint32_t value, uint32_t width);
void psx_framerec_note_read(uint32_t physical, uint32_t value);
void psx_dbg_trace_mmio_read(uint32_t address, uint32_t value, uint32_t width);
void psx_dbg_trace_mmio_write(uint32_t address, uint32_t value, uint32_t width);
void psx_devtrace_record(int32_t source, int32_t value);

// The debug mailbox: serves one waiting debug request on the calling (main)
// thread; returns at once when none waits.
void debug_dispatch_command();
// The guest event ring (65,536 records); cannot fail.
void psx_evring_push(uint16_t kind, uint8_t detail, uint32_t aux);
void psx_evring_push_noaux(uint16_t kind, uint8_t detail);
// Arms the RAM write watch: the next guest store whose low byte is `byte`
// is recorded with the card state, data index and slot.
void psx_ramwatch_arm(uint8_t byte, uint32_t card_state, uint32_t data_index, uint32_t slot);
// Notes a completed card read (the first 32 until reset).
void psx_card_read_summary_add(uint32_t slot, uint32_t command, uint32_t sector, uint32_t checksum,
                               uint32_t data_index, const uint8_t data[128]);
// The GPU timeline ring (kind 4 list walk start, 5 list walk end).
void psx_gputimeline_record(uint8_t kind, uint32_t a, uint32_t b);
