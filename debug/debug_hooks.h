// Diagnostic hooks the memory bus and the devices call: the trace rings
// (parity, RAM write watch, device trace, event ring, GPU timeline, card
// read summary), the frame recorder and the I/O trace hooks.
#pragma once
#include <cstdint>

#include "debug/debug_dispatch.h"
#include "debug/rings/card_watch.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/event_ring.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/rings/parity_trace.h"

struct GuestCpuContext;

// The guest context the debug port was handed at start-up (null before).
extern GuestCpuContext* psx_debug_port_context;
// Non-zero while a frame is being recorded.
extern int32_t psx_framerec_armed;

void psx_framerec_note_read(uint32_t physical, uint32_t value);
void psx_dbg_trace_mmio_read(uint32_t address, uint32_t value, uint32_t width);
void psx_dbg_trace_mmio_write(uint32_t address, uint32_t value, uint32_t width);
