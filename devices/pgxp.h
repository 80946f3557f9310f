// PGXP (precise geometry) entries that the GTE calls.  (Only those are
// declared so far; the PGXP issue completes this header.)
#pragma once
#include <cstdint>

// What MVMVA hands PGXP after computing its integer results.
struct PgxpMvmvaRecord {
  uint32_t mx, v, cv;  // matrix, vector and translation selectors (0-3)
  int32_t shift;       // 0 or 12
  int16_t m[9];        // M11..M33, row by row
  int16_t vec[3];      // V1..V3
  int64_t t[3];        // translation, already multiplied by 4096 (0 for cv 3)
  int32_t mac[3];      // MAC1-MAC3 as computed
  int32_t ir[3];       // IR1-IR3 as computed
  uint32_t flag;       // FLAG after the command
};

// Switches and suspension.
int psx_pgxp_is_active();
int psx_pgxp_projection_correction();
int psx_pgxp_preserve_projection();
int psx_pgxp_position_fallback();
int psx_pgxp_culling();
void psx_pgxp_suspend();
int psx_pgxp_resume();
void psx_pgxp_bump_generation();

// GTE register shadows.
void psx_pgxp_gte_data_written(uint32_t reg, uint32_t value);
void psx_pgxp_sxy_stored(uint32_t address, uint32_t reg);
void psx_pgxp_gte_command_reset(uint32_t op);
void psx_pgxp_track_mvmva(const PgxpMvmvaRecord* record);
void psx_pgxp_sxy_push(int32_t x, int32_t y, uint16_t z, uint32_t sxy);
// record: four floats x, y, z, w, or null.
void psx_pgxp_sxy_attach_perspective(const float* record);
int psx_pgxp_project_precise(int64_t m1, int64_t m2, int64_t m3, int32_t shift, int32_t ir1, int32_t ir2,
                             int32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t num, int64_t den,
                             int32_t* x, int32_t* y);
int psx_pgxp_projection_agrees(int32_t x, int32_t y, uint32_t sxy);
// 1 with the cross product of the three SXY words' precise positions
// (32.32), else 0.
int psx_pgxp_nclip_precise(const uint32_t words[3], int64_t* out);
void psx_pgxp_count_nclip(int disagree, int corrected);

// Vertex lookup: 2 precise from the shadow, 1 from the screen-vertex cache,
// 0 none (x = ix << 16, y = iy << 16).  address 0xFFFFFFFF tries only the
// screen-vertex cache.
int psx_pgxp_vertex_lookup(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t* x, int32_t* y,
                           int16_t* z);
