// The HD texture session as start-up and the diagnostics reach it: opening
// a pack and the session's diagnostic record.
#pragma once
#include <cstddef>
#include <cstdint>

// Fields in this order; the names are the keys the debug command reports.
struct HdDiagRecord {
  const char* root;             // the session's pack root ("" without a session)
  int32_t active;               // 1 when replacements are on, else the dump switch
  int32_t replacements;         // replacements enabled
  int32_t dump;                 // dumping on and not failed
  int32_t format;               // 1 with a replacement pack, 2 without
  uint64_t draw_queries;        // draw queries and texture-page hooks seen with a session
  uint64_t matched_draws;       // queries that found at least one replacement
  uint64_t ready_draws;         // queries that returned a replacement ready to draw
  uint64_t applied_draws;       // draws the renderer drew with a replacement
  uint64_t dumped_textures;     // textures dumped
  uint64_t replacement_count;   // replacements of the pack
  const char* diagnostic;       // status text
  uint64_t pending_dump_sources;  // dump sources not yet written
  uint64_t composition_hits;
  uint64_t composition_builds;
  uint64_t composition_pixels;
  uint64_t gl_uploads;          // replacement textures uploaded by the renderer
  uint64_t gl_evictions;        // replacement textures dropped by the renderer
  uint64_t decoded_images;      // decoded images held
  uint64_t decode_evictions;    // decoded images evicted
  uint64_t decoded_bytes;       // bytes of decoded images held
};

// Opens (or reopens) the session on the pack at `path`.  1 on success, 0 on
// failure with the reason in msg (set to "" first when msg_size > 0).
[[nodiscard]] int texture_pack_open(const char* path, int replacements, int dump, char* msg, size_t msg_size);
void hd_diag(HdDiagRecord* out);
