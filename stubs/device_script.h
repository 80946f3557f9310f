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

extern DeviceScript g_script_cdrom;   // stubs/cdrom_controller.cpp
extern DeviceScript g_script_gpu;     // stubs/gpu_ports.cpp; write lanes: 0 = GP0, 1 = GP1
// GPU stand-in: VBlank entries seen; list-walk slot counter and hook calls.
extern uint32_t g_stub_gpu_vblanks;
extern int32_t g_stub_gpu_list_index;
extern uint32_t g_stub_gpu_node_hooks;
extern uint32_t g_stub_gpu_packet_hooks;
extern uint32_t g_stub_gpu_prescans;
extern uint32_t g_stub_gpu_prescan_from;
// CD-ROM stand-in: one sector slot of the data FIFO.
constexpr uint32_t kStubCdromSectorWords = 2352 / 4;
extern uint32_t g_stub_cdrom_sector[kStubCdromSectorWords];
extern uint32_t g_stub_cdrom_sector_bytes;  // bytes in the slot
extern uint32_t g_stub_cdrom_read_bytes;    // bytes already read
extern int g_stub_cdrom_want_data;          // request register bit 7
extern int32_t g_stub_cdrom_lba;            // last seek target, -1 none
extern int g_stub_cdrom_loading;            // psx_cdrom_is_loading's answer
// Overlay capture stand-in: calls counted.
extern uint32_t g_stub_overlay_preserves;
extern uint32_t g_stub_overlay_records;

inline uint32_t device_script_next(const DeviceScript& s, uint32_t mask) {
  return s.next_event != nullptr ? s.next_event(mask) : 0xFFFFFFFFu;
}
