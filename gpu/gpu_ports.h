// The GPU's two ports: GP0 (drawing commands, state words, transfer data)
// and GP1 (display control), written by the memory bus at 0x1F801810 and
// 0x1F801814, by DMA channel 2 and by native mods; plus the VBlank entry
// and the ordering-table slot notices of DMA channel 2.
//
// GP0 port states (g_gpu.gp0_state) and the function that enters each:
//   0 waiting for a command word: reset, end of a command, terminator, GP1(01)
//   1 collecting a command of 2-12 words: gp0_write on a command word
//   2 CPU-to-VRAM data words: the executor at GP0 A0-BF (rectangle set)
//   3 flat poly-line vertices: gp0_write on GP0 48-4F
//   4 shaded poly-line colour and vertex words: gp0_write on GP0 58-5F
#pragma once
#include <cstdint>

void gp0_write(uint32_t word);
void gp1_write(uint32_t word);
// Guest address the next GP0 word comes from (0x1F801810 for a port write).
void psx_gpu_set_gp0_source_addr(uint32_t address);
// Words of the command opcode starts, the command word included; negative
// for a poly-line, 0 for no command (F0-FE).
[[nodiscard]] int gp0_command_words(uint32_t opcode);
// Runs the command collected in g_gpu.gp0_cmd_buf (gp0_write only).
void gp0_command_complete();
// Ends a CPU-to-VRAM transfer: uploads the rectangle (gp0_write only).
void psx_gpu_cpu_transfer_finish();
// The 15-bit VRAM colour of a 24-bit command colour word.
[[nodiscard]] inline uint16_t gp0_colour15(uint32_t w) {
  return uint16_t(((w >> 3) & 0x1F) | ((w >> 6) & 0x3E0) | ((w >> 9) & 0x7C00));
}

// The GPU's VBlank entry (field flip, frame bookkeeping, line 0, frame hook).
void gpu_vblank();

// Ordering-table slot being sent by DMA channel 2 (a 16-bit index; -1 = no
// walk): reset (the _dma form is its twin for the other DMA paths), set
// (state load of an active walk), step (+1 for an empty slot).
void psx_gpu_list_index_reset();
void psx_gpu_list_index_reset_dma();
void psx_gpu_list_index_set(int32_t value);
void psx_gpu_list_index_step(uint32_t node_address, uint32_t payload_words);
[[nodiscard]] int16_t psx_gpu_list_index();
