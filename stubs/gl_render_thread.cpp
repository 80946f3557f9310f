// Stand-in for the GL render thread, ring, present thread and proxies until
// the threaded-GL issue builds them: threaded mode never starts, so every
// caller takes its direct path.
#include "render_gl/gl_neighbours.h"

int32_t gl_render_thread_active() { return 0; }
int32_t on_render_thread() { return 0; }
int32_t psx_gl_render_thread_held() { return 0; }
void psx_gl_sync_named(const char*) {}
void render_thread_stop() {}
void gl_render_thread_stop() {}
int32_t present_thread_held_slot() { return -1; }
void* render_ring_reserve(int16_t, int16_t, uint32_t) { return nullptr; }
void render_ring_commit() {}
int32_t psx_gl_proxy_wide_width() { return 0; }
int32_t psx_gl_proxy_wide_selected() { return 0; }
