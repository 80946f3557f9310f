// The Vulkan backend's entry points.  This build has no Vulkan backend:
// each entry point does nothing or reports failure, so a request for
// renderer 2 always ends with the software renderer and the Vulkan-active
// flag stays 0.
#pragma once
#include <cstddef>
#include <cstdint>

struct RendererOps;
struct SDL_Window;

// Null: no Vulkan operations table (the renderer choice falls back).
[[nodiscard]] const RendererOps* psx_vulkan_ops();
// 0: not started.
[[nodiscard]] int32_t psx_vulkan_init(SDL_Window* window);
void psx_vulkan_shutdown();
void psx_vulkan_wait_idle();
void psx_vulkan_after_state_restore();
void psx_vulkan_set_swap_interval(int32_t interval);
void psx_vulkan_set_display_aspect(int32_t aspect_w, int32_t aspect_h);
[[nodiscard]] int32_t psx_vulkan_present_display(int32_t x, int32_t y, int32_t width, int32_t height);
[[nodiscard]] int32_t psx_vulkan_present_oversize(int32_t x, int32_t y, int32_t height, int32_t filter);
void psx_vulkan_present_picture(const uint32_t* pixels, int32_t width, int32_t height, int32_t flags);
void psx_vulkan_present_blank();
// Writes "[]" when the buffer holds at least 3 bytes and returns its
// length; 0 otherwise.
[[nodiscard]] int32_t psx_vulkan_perf_json(char* out, size_t size, int32_t frames);
