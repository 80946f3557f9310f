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

// Overlay capture stand-in: calls counted.
extern uint32_t g_stub_overlay_preserves;
extern uint32_t g_stub_overlay_records;

inline uint32_t device_script_next(const DeviceScript& s, uint32_t mask) {
  return s.next_event != nullptr ? s.next_event(mask) : 0xFFFFFFFFu;
}
