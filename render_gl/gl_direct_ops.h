// The OpenGL renderer's direct operations table, `gl_direct_ops` (every
// slot does its GL work at once on the calling thread), the choice between
// it and the render-thread proxies, and the scratch growth the copies use.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>

#include "gpu/renderer_ops.h"

extern const RendererOps gl_direct_ops;

// The table for the current mode (the proxy table joins with threaded mode).
[[nodiscard]] const RendererOps* gl_ops_for_mode();

// Grows a scratch texture to at least need_w x need_h; 0 when it stays
// smaller (refused by the GL limit or by the driver, reported once per flag).
[[nodiscard]] int32_t psx_gl_ensure_scratch(GLuint texture, int32_t* width, int32_t* height, int32_t need_w,
                                            int32_t need_h, const char* label, uint8_t* reported);

// Fills and copies done on the GL surfaces.
[[nodiscard]] uint64_t psx_gl_vram_writes();
