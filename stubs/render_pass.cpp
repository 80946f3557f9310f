// Stand-in for the render passes until the presentation issue builds them:
// no observer is installed; a pass write is refused as kind 5 unless a test
// sets g_stub_pass_write, and device reads are allowed.
#include "present/render_pass.h"

void (*psx_store_observer)(uint32_t, uint32_t);
int32_t (*g_stub_pass_write)(const PassMemory*, uint32_t, uint32_t, uint32_t);

int32_t psx_pass_write_apply(const PassMemory* memory, uint32_t address, uint32_t value, uint32_t width) {
  return g_stub_pass_write != nullptr ? g_stub_pass_write(memory, address, value, width) : 5;
}
int render_pass_device_read(uint32_t, uint32_t) { return 1; }
