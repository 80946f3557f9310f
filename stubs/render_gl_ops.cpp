// Stand-in for the OpenGL renderer's tables until the OpenGL issue builds
// them: gl_ops_for_mode returns the table a test sets (none by default, so
// selecting OpenGL falls back to software); there is no Vulkan backend,
// the renderer is never ready and no HD texture bank can be selected.
#include "gpu/gp0_executor.h"
#include "gpu/renderer_dispatch.h"
#include "stubs/gpu_stand_ins.h"

const RendererOps* g_stub_gl_ops;

const RendererOps* gl_ops_for_mode() { return g_stub_gl_ops; }
const RendererOps* psx_vulkan_ops() { return nullptr; }

// No HD texture bank can be selected without the OpenGL renderer.
int select_texture_bank(uint32_t bank) { return (bank & 0xFFFF) == 0 ? 1 : 0; }
int psx_gl_ready_query() { return 0; }
