// The GPU's save-state chunk (tag 7: the serialised GpuState; VRAM is tag 8,
// copied by the save-state code through psx_gpu_vram_base) and its text
// dump for diagnostics.
//
// Chunk layout: 288 bytes, little-endian, packed, fields in this order:
//   offset  width     field
//   0       36 x 4    texpage_x .. gp0_state, in GpuState order (u32 or i32)
//   144     16 x u32  gp0_cmd_buf
//   208     i32 x 2   gp0_words_collected, gp0_words_needed
//   216     u32 x 2   gp0_next_source_addr, gp0_cmd_source_addr
//   224     u16       polyline_color
//   226     i32 x 2   polyline_prev_x, polyline_prev_y
//   234     u16       polyline_prev_c
//   236     u32       polyline_semi_trans
//   240     i32       polyline_has_prev
//   244     6 x u16   vram_write_x, _y, _w, _h, _col, _row
//   256     i32       vram_write_remaining
//   260     u32       vram_read_active
//   264     6 x u16   vram_read_x, _y, _w, _h, _col, _row
//   276     u32       fmv_right_edge
//   280     i32       display_change_countdown
//   284     u32       v_display_height
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kGpuStateChunkBytes = 288;

// The chunk size (the serialiser's counting pass): 288.
[[nodiscard]] uint32_t psx_gpu_state_size();
// Writes psx_gpu_state_size() bytes.
void psx_gpu_state_save(uint8_t* buffer);
// Loads a chunk: 1 on success; 0, nothing changed, when the size is wrong
// or a value the port indexes or sizes with lies outside what it produces.
[[nodiscard]] int gpu_state_restore(const uint8_t* buffer, size_t size);
// " key value" for every dumped field, then "\n", into a caller buffer.
// Returns 1 when text is null, else 0.
int gpu_state_dump_text(char* text, size_t capacity);
