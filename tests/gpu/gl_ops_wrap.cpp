// The GPU tests choose what the OpenGL selection gets: the build wraps
// gl_ops_for_mode for this binary (tests/CMakeLists.txt), so the dispatch
// layer sees a recording table, or none, instead of the real GL table,
// which needs a context.
#include "gpu/renderer_ops.h"

const RendererOps* g_test_gl_ops;

extern "C" const RendererOps* __wrap__Z15gl_ops_for_modev() { return g_test_gl_ops; }
