// Loading the GL entry points by name through the SDL adapter, and the
// loader seam that tests use to hide one entry point or fail renderbuffer
// storage on a real driver.
#include "render_gl/gl_api.h"

#include <cstring>

#include "platform/sdl_host.h"

GlApi g_gl;

namespace {

struct LoaderSeam {
  char hidden[64];                 // entry point reported missing ("" none)
  int fail_storage_from_width;     // renderbuffer widths failing from here (0 never)
  PFNGLRENDERBUFFERSTORAGEPROC real_storage;  // the driver's function behind the wrapper
};
LoaderSeam g_seam;

void* lookup(const char* name) {
  if (g_seam.hidden[0] && std::strcmp(g_seam.hidden, name) == 0) return nullptr;
  return sdl_host_gl_proc_address(name);
}

// Stands in for glRenderbufferStorage while the seam fails storage: the
// driver itself rejects the negative width, so the caller sees a real
// GL_INVALID_VALUE and a renderbuffer without storage.
void APIENTRY seam_renderbuffer_storage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
  if (g_seam.fail_storage_from_width > 0 && width >= g_seam.fail_storage_from_width) width = -1;
  g_seam.real_storage(target, format, width, height);
}

}  // namespace

void gl_loader_seam_set(const char* hidden_entry, int fail_storage_from_width) {
  g_seam.hidden[0] = 0;
  if (hidden_entry) {
    std::strncpy(g_seam.hidden, hidden_entry, sizeof g_seam.hidden - 1);
    g_seam.hidden[sizeof g_seam.hidden - 1] = 0;
  }
  g_seam.fail_storage_from_width = fail_storage_from_width;
}

const char* gl_api_load() {
  const char* missing = nullptr;
#define VT_GL_LOAD_NEEDED(type, member, name)                 \
  g_gl.member = reinterpret_cast<type>(lookup(name));         \
  if (!g_gl.member && !missing) missing = name;
#define VT_GL_LOAD_OPTIONAL(type, member, name) g_gl.member = reinterpret_cast<type>(lookup(name));
  VT_GL_BASE_ENTRIES(VT_GL_LOAD_NEEDED)
  VT_GL_REQUIRED_ENTRIES(VT_GL_LOAD_NEEDED)
  VT_GL_OPTIONAL_ENTRIES(VT_GL_LOAD_OPTIONAL)
#undef VT_GL_LOAD_NEEDED
#undef VT_GL_LOAD_OPTIONAL
  g_gl.real_bind_framebuffer = g_gl.BindFramebuffer;
  if (g_gl.RenderbufferStorage && g_seam.fail_storage_from_width > 0) {
    g_seam.real_storage = g_gl.RenderbufferStorage;
    g_gl.RenderbufferStorage = seam_renderbuffer_storage;
  }
  return missing;
}

void gl_api_clear() { g_gl = GlApi{}; }
