// Render passes: what the memory bus uses of them.
#pragma once
#include <cstdint>

// The memory the render pass may write, as the bus describes it.
struct PassMemory {
  uint8_t* ram;
  uint32_t ram_size;
  uint8_t* scratchpad;
  uint32_t scratchpad_size;  // 1024
  int32_t swallowed;         // the write was taken by the isolated cache
  void (*io_write)(uint32_t address, uint32_t value, uint32_t width);
};

// Every bus write callback calls it first when installed; null otherwise.
extern void (*psx_store_observer)(uint32_t address, uint32_t value);
// -1 when the write was performed or swallowed, else the refusal kind 0-5.
int32_t psx_pass_write_apply(const PassMemory* memory, uint32_t address, uint32_t value, uint32_t width);
// 0: an I/O read during a pass returns 0 without touching the device.
int render_pass_device_read(uint32_t address, uint32_t width);
