// Precise vertices and oversize recovery on the GP0 path: the executor's
// four calls into the precise-vertex tracker (devices/pgxp.h) at fixed
// points of its polygon pipeline.
#pragma once
#include <cstdint>

// 1 when the triangle of vertices a, 1 and b (of the decoded xs, ys) is
// skipped for its size.
[[nodiscard]] int psx_gp0_oversize_test(const int* xs, const int* ys, int a, int b);
// Sets or clears the renderer's precise vertices (and depths) for the
// triangle whose position words are i0, i1, i2 and whose final screen
// coordinates are fx, fy.
void psx_gp0_precise_setup(int i0, int i1, int i2, const int* fx, const int* fy);
// Sets or clears the renderer's per-vertex w of a textured triangle.
void psx_gp0_vertex_w_setup(int i0, int i1, int i2);
// 1 when the OpenGL renderer's projected path took the whole polygon.
[[nodiscard]] int psx_gp0_projected_oversize();

// The executor's vertex-w counters (debug port), each output optional.
void psx_gpu_texcorr_counts(uint64_t* attempts, uint64_t* armed, uint64_t* no_correction, uint64_t* no_source,
                            uint64_t* no_depth);
// Counters back to 0 (tests).
void psx_gp0_precise_reset_for_tests();
