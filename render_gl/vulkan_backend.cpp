// The Vulkan backend's entry points in a build without one (see
// vulkan_backend.h): start-up, the frame service, save-state loading and
// the debug port call them unchanged and always end with software.
#include "render_gl/vulkan_backend.h"

#include <cstring>

const RendererOps* psx_vulkan_ops() { return nullptr; }
int32_t psx_vulkan_init(SDL_Window*) { return 0; }
void psx_vulkan_shutdown() {}
void psx_vulkan_wait_idle() {}
void psx_vulkan_after_state_restore() {}
void psx_vulkan_set_swap_interval(int32_t) {}
void psx_vulkan_set_display_aspect(int32_t, int32_t) {}
int32_t psx_vulkan_present_display(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t psx_vulkan_present_oversize(int32_t, int32_t, int32_t, int32_t) { return 0; }
void psx_vulkan_present_picture(const uint32_t*, int32_t, int32_t, int32_t) {}
void psx_vulkan_present_blank() {}

int32_t psx_vulkan_perf_json(char* out, size_t size, int32_t) {
  if (!out || size < 3) return 0;
  std::memcpy(out, "[]", 3);
  return 2;
}
