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
