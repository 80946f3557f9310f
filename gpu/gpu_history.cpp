// Upload and readback histories, the primitive census and the precision
// switches (gpu/gpu_history.h).
#include "gpu/gpu_history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codegen_abi/current_function.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "debug/debug_hooks.h"
#include "devices/pgxp.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_pgxp.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/soft_raster.h"
#include "gpu/widescreen.h"

namespace {

// This title's camera position in the scratchpad, recorded per primitive.
constexpr uint32_t kCameraXAddress = 0x1F800176u;
constexpr uint32_t kCameraYAddress = 0x1F800186u;
constexpr int kRegA0 = 4, kRegA1 = 5, kRegS1 = 17, kRegS2 = 18, kRegSp = 29, kRegRa = 31;

struct GpuHistory {
  UploadHistoryEntry uploads[kUploadHistoryEntries];
  int32_t upload_count;    // entries logged (at most 128)
  int32_t upload_open;     // entry receiving data words; -1 = none
  ReadHistoryEntry reads[kReadHistoryEntries];
  uint64_t read_total;     // readbacks ever set up
  int32_t read_open;       // entry receiving GPUREAD words; -1 = none
};
GpuHistory g_history{{}, 0, -1, {}, 0, -1};

struct Census {
  CensusRecord* ring;      // kCensusRecords records, allocated at the first drawing command
  uint64_t seq;            // records written
  int enabled = 1;         // on at start
};
Census g_census;

struct PrecisionSwitches {
  int projection_correction;
  uint64_t projection_vertices;
  int texture_correction;
};
PrecisionSwitches g_precision;

void store_first_word(uint32_t* first, int32_t n, uint32_t word) {
  if (n < 4) first[n] = word;
}

}  // namespace

// ---- Histories ----

void psx_gpu_upload_history_open() {
  GpuHistory& h = g_history;
  h.upload_open = -1;
  if (h.upload_count >= kUploadHistoryEntries) return;
  UploadHistoryEntry& e = h.uploads[h.upload_count];
  e = UploadHistoryEntry{};
  const GpuState& s = g_gpu;
  e.x = s.vram_write_x, e.y = s.vram_write_y, e.w = s.vram_write_w, e.h = s.vram_write_h;
  e.function = psx_current_function;
  e.frame = psx_frame_counter();
  if (const GuestCpuContext* ctx = psx_debug_port_context; ctx != nullptr) {
    e.sp = ctx->gpr[kRegSp], e.ra = ctx->gpr[kRegRa];
    e.s1 = ctx->gpr[kRegS1], e.s2 = ctx->gpr[kRegS2], e.a0 = ctx->gpr[kRegA0], e.a1 = ctx->gpr[kRegA1];
    uint32_t base = e.sp & g_mem.ram_mask & 0x7FFFFF;
    for (uint32_t i = 0; i < 10 && base + 4 * (i + 1) <= psx_mem_ram_size(); i++)
      e.stack[i] = psx_mem_read32(e.sp + 4 * i);
  }
  h.upload_open = h.upload_count++;
}

void psx_gpu_upload_history_word(uint32_t word) {
  if (g_history.upload_open < 0) return;
  UploadHistoryEntry& e = g_history.uploads[g_history.upload_open];
  store_first_word(e.first_words, e.words, word);
  e.words++;
}

void psx_gpu_read_history_open() {
  GpuHistory& h = g_history;
  ReadHistoryEntry& e = h.reads[h.read_total & (kReadHistoryEntries - 1)];
  e = ReadHistoryEntry{};
  const GpuState& s = g_gpu;
  e.x = s.vram_read_x, e.y = s.vram_read_y, e.w = s.vram_read_w, e.h = s.vram_read_h;
  e.function = psx_current_function;
  e.frame = psx_frame_counter();
  if (const GuestCpuContext* ctx = psx_debug_port_context; ctx != nullptr)
    e.sp = ctx->gpr[kRegSp], e.s1 = ctx->gpr[kRegS1];
  h.read_open = int32_t(h.read_total & (kReadHistoryEntries - 1));
  h.read_total++;
}

void psx_gpu_read_history_word(uint32_t word, bool transfer_ended) {
  if (g_history.read_open < 0) return;
  ReadHistoryEntry& e = g_history.reads[g_history.read_open];
  store_first_word(e.first_words, e.reads, word);
  e.reads++;
  if (transfer_ended) g_history.read_open = -1;
}

int32_t psx_gpu_upload_history_count() { return g_history.upload_count; }

int psx_gpu_upload_history_get(int32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* fw0,
                               uint32_t* fw1, int32_t* words) {
  if (i < 0 || i >= g_history.upload_count) return 0;
  const UploadHistoryEntry& e = g_history.uploads[i];
  *x = e.x, *y = e.y, *w = e.w, *h = e.h, *fw0 = e.first_words[0], *fw1 = e.first_words[1], *words = e.words;
  return 1;
}

int psx_gpu_upload_history_regs(int32_t i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1,
                                uint32_t stack[10]) {
  if (i < 0 || i >= g_history.upload_count) return 0;
  const UploadHistoryEntry& e = g_history.uploads[i];
  *func = e.function, *sp = e.sp, *ra = e.ra, *s1 = e.s1;
  std::memcpy(stack, e.stack, sizeof e.stack);
  return 1;
}

int psx_gpu_upload_history_regs2(int32_t i, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame) {
  if (i < 0 || i >= g_history.upload_count) return 0;
  const UploadHistoryEntry& e = g_history.uploads[i];
  *s2 = e.s2, *a0 = e.a0, *a1 = e.a1, *frame = e.frame;
  return 1;
}

void psx_gpu_upload_history_clear() {
  g_history.upload_count = 0;
  g_history.upload_open = -1;
}

uint64_t psx_gpu_read_history_total() { return g_history.read_total; }

int32_t psx_gpu_read_history_count() {
  return int32_t(g_history.read_total < kReadHistoryEntries ? g_history.read_total : kReadHistoryEntries);
}

namespace {
// Entry i in oldest-first order, or null.
const ReadHistoryEntry* read_entry(int32_t i) {
  if (i < 0 || i >= psx_gpu_read_history_count()) return nullptr;
  uint64_t total = g_history.read_total;
  uint64_t slot = total <= kReadHistoryEntries ? uint64_t(i) : (total + uint64_t(i)) & (kReadHistoryEntries - 1);
  return &g_history.reads[slot];
}
}  // namespace

int psx_gpu_read_history_get(int32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func,
                             uint32_t* sp, uint32_t* s1, uint32_t* fw0, uint32_t* fw1, int32_t* reads) {
  const ReadHistoryEntry* e = read_entry(i);
  if (e == nullptr) return 0;
  *x = e->x, *y = e->y, *w = e->w, *h = e->h, *func = e->function, *sp = e->sp, *s1 = e->s1;
  *fw0 = e->first_words[0], *fw1 = e->first_words[1], *reads = e->reads;
  return 1;
}

uint32_t psx_gpu_read_history_frame(int32_t i) {
  const ReadHistoryEntry* e = read_entry(i);
  return e != nullptr ? e->frame : 0;
}

// ---- Census ----

void psx_gp0_prim_x_extent(uint32_t opcode, int* xmin, int* xmax) {
  const uint32_t* w = g_gpu.gp0_cmd_buf;
  int x = 0, y = 0;
  if ((opcode & 0xE0) != 0x20) {
    psx_gpu_decode_vertex(w[1], &x, &y);
    *xmin = *xmax = x;
    return;
  }
  int stride = 1 + ((opcode >> 4) & 1) + ((opcode >> 2) & 1);
  int n = (opcode >> 3) & 1 ? 4 : 3;
  *xmin = 32767;
  *xmax = -32768;
  for (int k = 0; k < n; k++) {
    psx_gpu_decode_vertex(w[1 + k * stride], &x, &y);
    *xmin = x < *xmin ? x : *xmin;
    *xmax = x > *xmax ? x : *xmax;
  }
}

void psx_gpu_census_note(uint32_t opcode, int x, int y) {
  Census& c = g_census;
  if (c.enabled == 0) return;
  if (c.ring == nullptr) {
    c.ring = static_cast<CensusRecord*>(std::calloc(kCensusRecords, sizeof(CensusRecord)));
    if (c.ring == nullptr) {
      c.enabled = 0;
      return;
    }
  }
  CensusRecord& r = c.ring[c.seq & (kCensusRecords - 1)];
  int xmin = 0, xmax = 0;
  psx_gp0_prim_x_extent(opcode, &xmin, &xmax);
  r.frame = psx_frame_counter();
  r.src_addr = g_gpu.gp0_cmd_source_addr;
  r.cam_x = int16_t(psx_mem_read16(kCameraXAddress));
  r.cam_y = int16_t(psx_mem_read16(kCameraYAddress));
  r.x = int16_t(x), r.y = int16_t(y);
  r.xmin = int16_t(xmin), r.xmax = int16_t(xmax);
  r.base_x = int16_t(g_gpu.draw_area_left);
  r.opcode = uint8_t(opcode);
  r.tagged = uint8_t(psx_ws_prim_anchor_lookup());
  c.seq++;
}

int psx_gpu_census_enable(int on) {
  g_census.enabled = on != 0 ? 1 : 0;
  return g_census.enabled;
}

uint64_t psx_gpu_census_count() { return g_census.seq; }

int ws_census_write(uint32_t frame_lo, uint32_t frame_hi, const char* path) {
  const Census& c = g_census;
  if (c.ring == nullptr) return 0;
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return -1;
  std::fputs("frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n", f);
  uint64_t n = c.seq < kCensusRecords ? c.seq : kCensusRecords;
  int written = 0;
  for (uint64_t i = c.seq - n; i < c.seq; i++) {
    const CensusRecord& r = c.ring[i & (kCensusRecords - 1)];
    if (r.frame < frame_lo || r.frame > frame_hi) continue;
    std::fprintf(f, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", r.frame, r.src_addr, r.cam_x, r.cam_y, r.x, r.y,
                 r.xmin, r.xmax, r.base_x, r.opcode, r.tagged);
    written++;
  }
  std::fclose(f);
  return written;
}

// ---- Precision switches ----

void psx_gpu_set_pgxp_request(int on) {
  g_precision.projection_correction = on != 0;
  g_precision.projection_vertices = 0;
  (void)psx_pgxp_set_projection_correction(on);
  psx_ws_apply_pgxp_shadow();
}

int psx_gpu_projection_state(uint64_t* vertices) {
  if (vertices != nullptr) *vertices = g_precision.projection_vertices;
  return g_precision.projection_correction;
}

void psx_gpu_count_projection_vertex() { g_precision.projection_vertices++; }

void psx_gpu_set_pgxp_force(int on) {
  g_precision.texture_correction = on != 0;
  psx_ws_apply_pgxp_shadow();
}

int psx_gpu_pgxp_forced() { return g_precision.texture_correction; }

uint64_t psx_gpu_perspective_triangles() { return g_sw.weight_calls; }

void psx_gpu_history_reset_for_tests() {
  g_history.upload_count = 0;
  g_history.upload_open = -1;
  g_history.read_total = 0;
  g_history.read_open = -1;
  std::free(g_census.ring);
  g_census = Census{};
  g_precision = PrecisionSwitches{};
}

int psx_gpu_gl_ready() { return psx_gpu_renderer_kind() == 1 && psx_gl_ready_query() != 0 ? 1 : 0; }
