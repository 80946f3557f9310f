// The GLSL 3.30 sources of the OpenGL renderer's programs.  What each
// stage computes, the vertex encodings the draw code must produce and the
// meaning of every uniform are written beside the sources in
// gl_shader_sources.cpp.  Uniform types: flags, modes and texture units are
// int (glUniform1i), offsets in texels ivec2 (glUniform2i), everything else
// float or vec2/vec4.
#pragma once

// Full-screen triangle: three vertices from gl_VertexID, no vertex buffer.
extern const char* const kGlFullscreenVertexSource;
// The same triangle with v_uv from u_uv_rect (left u, top v, right u, bottom v).
extern const char* const kGlPresentVertexSource;
extern const char* const kGlPresentFragmentSource;
extern const char* const kGlBlendFragmentSource;
// Primitive stages: untextured (24-byte vertices) and textured (108-byte).
extern const char* const kGlFlatVertexSource;
extern const char* const kGlFlatFragmentSource;
extern const char* const kGlTexturedVertexSource;
extern const char* const kGlTexturedFragmentSource;
// VRAM-space copies, packing to 16-bit words, mask bits to stencil.
extern const char* const kGlCopyVertexSource;
extern const char* const kGlWideCopyVertexSource;
extern const char* const kGlCopyFragmentSource;
extern const char* const kGlPackFragmentSource;
extern const char* const kGlMaskFragmentSource;
// Dynamic resolution's resample of a rectangle from one scale to another
// (used by psx_gl_resample_rect; built with the other step resources).
extern const char* const kGlResampleFragmentSource;
