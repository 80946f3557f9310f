// PS-X EXE header checks at start-up, and the overlay-region globals they
// feed.  The executable is [game] exe when set and readable, else the boot
// executable that the stock disc's SYSTEM.CNF names (never a mod's derived
// disc: the text guard must compare RAM with the text the translation came
// from).  Only what the header can break is checked; nothing is fatal: a
// failed check keeps the default text bounds and leaves the guard unarmed
// (conservative), so interpreter and guard keep a mismatched executable
// correct.
//
// Header layout (2048 bytes, then the program image):
//   offset size  meaning
//   0x000  8     magic "PS-X EXE"
//   0x010  4     entry pc            (ExecInfo +0)
//   0x014  4     gp                  (ExecInfo +4)
//   0x018  4     load address        (ExecInfo +8)
//   0x01C  4     load size in bytes  (ExecInfo +12)
//   0x028  4     BSS address         (ExecInfo +24)
//   0x02C  4     BSS size            (ExecInfo +28)
//   0x030  4     stack base          (ExecInfo +32)
//   0x034  4     stack size          (ExecInfo +36)
// All little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/game_config.h"

constexpr size_t kPsxExeHeaderBytes = 2048;

struct PsxExeInfo {
  uint32_t entry_pc;
  uint32_t gp;
  uint32_t load_address;
  uint32_t load_size;
  uint32_t bss_address;
  uint32_t bss_size;
  uint32_t stack_base;
  uint32_t stack_size;
};

struct ExeCheckLines {
  std::vector<std::string> out;  // standard output lines
  std::vector<std::string> err;  // standard error lines
};

// The checks over the first bytes of a file (at least the header when the
// file has it) and the file's length.  label is the path or "disc:<name>";
// config_entry_pc is [game] entry_pc (0 = not given).  True when checks 1-5
// pass (the entry warning does not fail); *info is filled then.
[[nodiscard]] bool exe_header_check(const uint8_t* head, size_t head_len, uint64_t file_size,
                                    const std::string& label, uint32_t config_entry_pc, PsxExeInfo* info,
                                    ExeCheckLines* lines);

// Sets overlay_region_floor and text_image_lo: from a passed header
// (load + size, load), then the title's overlay_region_floor, then
// PSX_OVERLAY_REGION_FLOOR; logs the resulting pair.
void exe_region_apply(const PsxExeInfo* passed, const std::optional<uint32_t>& config_floor, ExeCheckLines* lines);

// The start-up step: picks the executable, checks it, sets the globals and
// arms the text guard when the header passed.  disc_path is the stock disc
// (empty when none).  Returns true when a header passed.
bool exe_header_startup(const GameConfig& game, const std::string& disc_path, ExeCheckLines* lines);
