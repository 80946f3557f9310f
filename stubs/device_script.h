// Scripts for the stand-ins of devices that are not built yet: tests set a
// script to make a stand-in report events, count advances or answer register
// accesses.  A null entry keeps the stand-in's quiet default (no event,
// nothing happens, reads give 0).  Each device's issue deletes its stand-in
// and its script together.
#pragma once
#include <cstdint>

struct DeviceScript {
  uint32_t (*next_event)(uint32_t irq_mask);  // cycles to the next event; null: 0xFFFFFFFF
  void (*advance)(uint32_t cycles);           // device step; null: nothing
  uint32_t (*read)(uint32_t address);         // register read; null: 0
  void (*write)(uint32_t address, uint32_t value, uint32_t lanes);  // register write; null: nothing
};

extern DeviceScript g_script_sio;     // stubs/sio_port.cpp
extern DeviceScript g_script_cdrom;   // stubs/cdrom_controller.cpp
extern DeviceScript g_script_dma;     // stubs/dma_registers.cpp
extern DeviceScript g_script_timers;  // stubs/root_counters.cpp (advance also covers the SPU sample event)
extern DeviceScript g_script_spu;     // stubs/spu_registers.cpp; next_event = SPU sample boundary
extern DeviceScript g_script_gpu;     // stubs/gpu_ports.cpp; write lanes: 0 = GP0, 1 = GP1
// The VBlank tick of the root-counter stand-in; null does nothing.
extern void (*g_script_vblank_tick)();

inline uint32_t device_script_next(const DeviceScript& s, uint32_t mask) {
  return s.next_event != nullptr ? s.next_event(mask) : 0xFFFFFFFFu;
}
