// The GL entry points of the OpenGL renderer, loaded by name through the
// SDL adapter into one table, `g_gl`.  Three lists: the GL 1.1 functions
// every driver exports, the 46 required entry points (a missing one makes
// the pipeline set-up fail) and the 13 optional ones (users test them for
// null).  A loader seam lets tests hide one entry point by name or make
// renderbuffer storage fail from a width on, reaching the failure paths on a
// real driver.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>

// X(type, member, "glName")
#define VT_GL_BASE_ENTRIES(X)                                                    \
  X(PFNGLGETERRORPROC, GetError, "glGetError")                                   \
  X(PFNGLGETINTEGERVPROC, GetIntegerv, "glGetIntegerv")                          \
  X(PFNGLGETSTRINGPROC, GetString, "glGetString")                                \
  X(PFNGLENABLEPROC, Enable, "glEnable")                                         \
  X(PFNGLDISABLEPROC, Disable, "glDisable")                                      \
  X(PFNGLISENABLEDPROC, IsEnabled, "glIsEnabled")                                \
  X(PFNGLCLEARPROC, Clear, "glClear")                                            \
  X(PFNGLCLEARCOLORPROC, ClearColor, "glClearColor")                             \
  X(PFNGLCLEARSTENCILPROC, ClearStencil, "glClearStencil")                       \
  X(PFNGLCLEARDEPTHPROC, ClearDepth, "glClearDepth")                             \
  X(PFNGLVIEWPORTPROC, Viewport, "glViewport")                                   \
  X(PFNGLSCISSORPROC, Scissor, "glScissor")                                      \
  X(PFNGLCOLORMASKPROC, ColorMask, "glColorMask")                                \
  X(PFNGLSTENCILMASKPROC, StencilMask, "glStencilMask")                          \
  X(PFNGLSTENCILFUNCPROC, StencilFunc, "glStencilFunc")                          \
  X(PFNGLSTENCILOPPROC, StencilOp, "glStencilOp")                                \
  X(PFNGLDEPTHMASKPROC, DepthMask, "glDepthMask")                                \
  X(PFNGLDEPTHFUNCPROC, DepthFunc, "glDepthFunc")                                \
  X(PFNGLBLENDFUNCPROC, BlendFunc, "glBlendFunc")                                \
  X(PFNGLPIXELSTOREIPROC, PixelStorei, "glPixelStorei")                          \
  X(PFNGLFINISHPROC, Finish, "glFinish")                                         \
  X(PFNGLFLUSHPROC, Flush, "glFlush")                                            \
  X(PFNGLGENTEXTURESPROC, GenTextures, "glGenTextures")                          \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures, "glDeleteTextures")                 \
  X(PFNGLBINDTEXTUREPROC, BindTexture, "glBindTexture")                          \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri, "glTexParameteri")                    \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D, "glTexImage2D")                             \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, "glTexSubImage2D")                    \
  X(PFNGLGETTEXLEVELPARAMETERIVPROC, GetTexLevelParameteriv, "glGetTexLevelParameteriv") \
  X(PFNGLREADPIXELSPROC, ReadPixels, "glReadPixels")                             \
  X(PFNGLREADBUFFERPROC, ReadBuffer, "glReadBuffer")                             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays, "glDrawArrays")

#define VT_GL_REQUIRED_ENTRIES(X)                                                \
  X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                       \
  X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                    \
  X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                          \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")           \
  X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                       \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                    \
  X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                       \
  X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                          \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                       \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog")        \
  X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                             \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")     \
  X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                \
  X(PFNGLUNIFORM1FPROC, Uniform1f, "glUniform1f")                                \
  X(PFNGLUNIFORM2IPROC, Uniform2i, "glUniform2i")                                \
  X(PFNGLUNIFORM4IPROC, Uniform4i, "glUniform4i")                                \
  X(PFNGLUNIFORM2FPROC, Uniform2f, "glUniform2f")                                \
  X(PFNGLUNIFORM4FPROC, Uniform4f, "glUniform4f")                                \
  X(PFNGLUNIFORM3FPROC, Uniform3f, "glUniform3f")                                \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv, "glUniform4fv")                             \
  X(PFNGLBLENDCOLORPROC, BlendColor, "glBlendColor")                             \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, "glBlendFuncSeparate")        \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate, "glBlendEquationSeparate") \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")              \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")              \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                    \
  X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                             \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")                    \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, "glDeleteVertexArrays")     \
  X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                             \
  X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                             \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")  \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray") \
  X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, BindFragDataLocationIndexed, "glBindFragDataLocationIndexed") \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, "glGenFramebuffers")              \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, "glBindFramebuffer")              \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, "glDeleteFramebuffers")     \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, "glFramebufferTexture2D") \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, "glCheckFramebufferStatus") \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, "glBlitFramebuffer")              \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, "glGenRenderbuffers")           \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, "glDeleteRenderbuffers")  \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, "glBindRenderbuffer")           \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage, "glRenderbufferStorage")  \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, "glFramebufferRenderbuffer")

#define VT_GL_OPTIONAL_ENTRIES(X)                                                \
  X(PFNGLGENQUERIESPROC, GenQueries, "glGenQueries")                             \
  X(PFNGLDELETEQUERIESPROC, DeleteQueries, "glDeleteQueries")                    \
  X(PFNGLBEGINQUERYPROC, BeginQuery, "glBeginQuery")                             \
  X(PFNGLENDQUERYPROC, EndQuery, "glEndQuery")                                   \
  X(PFNGLGETQUERYOBJECTUI64VPROC, GetQueryObjectui64v, "glGetQueryObjectui64v")  \
  X(PFNGLGETQUERYOBJECTIVPROC, GetQueryObjectiv, "glGetQueryObjectiv")           \
  X(PFNGLQUERYCOUNTERPROC, QueryCounter, "glQueryCounter")                       \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")                    \
  X(PFNGLMAPBUFFERPROC, MapBuffer, "glMapBuffer")                                \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer, "glUnmapBuffer")                          \
  X(PFNGLFENCESYNCPROC, FenceSync, "glFenceSync")                                \
  X(PFNGLWAITSYNCPROC, WaitSync, "glWaitSync")                                   \
  X(PFNGLDELETESYNCPROC, DeleteSync, "glDeleteSync")

constexpr int kGlRequiredEntries = 46;
constexpr int kGlOptionalEntries = 13;

struct GlApi {
#define VT_GL_MEMBER(type, member, name) type member;
  VT_GL_BASE_ENTRIES(VT_GL_MEMBER)
  VT_GL_REQUIRED_ENTRIES(VT_GL_MEMBER)
  VT_GL_OPTIONAL_ENTRIES(VT_GL_MEMBER)
#undef VT_GL_MEMBER
  // The driver's own glBindFramebuffer, kept aside when the binding wrapper
  // takes its place in BindFramebuffer; the present-slot set-up binds
  // through it.
  PFNGLBINDFRAMEBUFFERPROC real_bind_framebuffer;
};

extern GlApi g_gl;

// Loads every entry point by name with the current context.  Returns the
// name of the first missing base or required entry point, or null when all
// of them were found (optional ones may stay null).
[[nodiscard]] const char* gl_api_load();
// Forgets every entry point (the context is gone).
void gl_api_clear();

// Test seam.  `hidden_entry`: an entry point the loader reports missing
// (null: none).  `fail_storage_from_width`: renderbuffer storage of at
// least this width fails with the driver's GL_INVALID_VALUE (0: never).
// Both stay in force until changed.
void gl_loader_seam_set(const char* hidden_entry, int fail_storage_from_width);
