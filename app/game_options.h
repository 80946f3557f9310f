// Per-title game options: "game_options.toml" holds rows of guest RAM values
// the player chose for a title (difficulty, language byte, ...):
//   format_version = 1
//   [[option]]  title (= [game] id), name, addr (guest RAM, aligned to size),
//               size 1|2|4, min, max, value
// Read at start-up; the valid values are written into RAM once, when game
// start is detected (before that the BIOS would clear RAM again).  The debug
// port reports the rows with their current RAM values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GameOptionRow {
  std::string name;
  uint32_t addr;   // as written (guest address)
  uint32_t size;   // 1, 2 or 4 when valid
  int64_t min, max;
  int64_t loaded;  // the value read
  bool valid;      // passed every check; written at game start
};

struct GameOptionsState {
  std::string path;         // the file looked at
  bool have_file;           // it exists
  bool fopen;               // opened and parsed
  bool version_rejected;    // format_version was not 1: no rows
  uint32_t matched;         // rows for this title
  uint32_t rejected;        // matched rows failing a check
  bool applied;             // values were written into RAM
  std::vector<GameOptionRow> rows;  // the matched rows, in file order
};
extern GameOptionsState g_game_options;

constexpr uint32_t kGameOptionsFormatVersion = 1;

// Reads the file for the title; problems add lines to messages (never fatal).
void game_options_load(const std::string& path, const std::string& title_id, std::vector<std::string>* messages);

// Writes every valid value into guest RAM (little-endian) and marks the
// bytes dirty; only the first call after a load does anything.
void psx_game_options_apply();

// The report object; returns the characters written (without the NUL).
// Rows that do not fit are left out; the object stays well-formed.
size_t psx_game_options_json(char* buf, size_t size);

void game_options_reset_for_tests();

// Little-endian value of `width` bytes (at most 4) of guest RAM at
// address & (RAM size - 1); 0 for width 0.  The scheduler's RAM gates read
// through it.
uint32_t psx_ram_gate_reader(uint32_t address, uint32_t width);
