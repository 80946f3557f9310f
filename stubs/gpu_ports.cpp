// Stand-in for the GPU ports until the GPU issue builds the GPU: words are
// dropped and reads give 0 unless a test scripts them (write lanes: 0 GP0,
// 1 GP1; read address: 0x1F801810 GPUREAD, 0x1F801814 GPUSTAT; the GP0
// source address reaches the script as a write to address 0 with lanes 2).
// Its VBlank entry raises line 0, counts (g_stub_gpu_vblanks) and runs the
// frame hook.
#include "devices/irq_controller.h"
#include "gpu/gpu_ports.h"
#include "stubs/device_script.h"

DeviceScript g_script_gpu;

void gp0_write(uint32_t word) {
  if (g_script_gpu.write != nullptr) g_script_gpu.write(0x1F801810u, word, 0);
}
void gp1_write(uint32_t word) {
  if (g_script_gpu.write != nullptr) g_script_gpu.write(0x1F801814u, word, 1);
}
uint32_t gpuread_read() { return g_script_gpu.read != nullptr ? g_script_gpu.read(0x1F801810u) : 0; }
uint32_t gpustat_read() { return g_script_gpu.read != nullptr ? g_script_gpu.read(0x1F801814u) : 0; }
void psx_gpu_set_gp0_source_addr(uint32_t address) {
  if (g_script_gpu.write != nullptr) g_script_gpu.write(0, address, 2);
}
uint32_t g_stub_gpu_vblanks;
// The frame service's hook, run at each VBlank as the GPU's frame end does.
static FrameHook g_stub_frame_hook;

void gpu_vblank() {
  g_stub_gpu_vblanks++;
  irq_raise(0, 0);
  if (g_stub_frame_hook != nullptr) g_stub_frame_hook();
}

// ---- Start-up (until the GPU front end lands) ----
static int g_stub_gpu_pal;
void psx_gpu_set_video_standard(int pal) { g_stub_gpu_pal = pal != 0; }
void psx_gpu_power_on() {}
void psx_gpu_set_screen_mode(int) {}
int psx_gpu_gl_ready() { return 0; }
void frame_callback_set(FrameHook hook) { g_stub_frame_hook = hook; }
