// Cue sheets: the text files that describe a disc as track files with TRACK,
// INDEX, PREGAP and POSTGAP lines.  The parser is lenient: it skips what it
// does not understand and reports only whether the sheet could be opened.
// The disc image lays its sector space out from the result.
//
// Lines understood (keywords in any case, leading blanks allowed; positions
// m:s:f = m*4500 + s*75 + f sectors from the start of the track's FILE):
//   FILE "name" TYPE      any line containing FILE; name quoted or one word
//   TRACK nn TYPE         type word: AUDIO, MODE1/2048, MODE2/2352, ...
//   PREGAP m:s:f          between TRACK and INDEX 01: zero sectors before the track
//   INDEX 00 m:s:f        where the track's pregap stored in the file begins
//   INDEX 01 m:s:f        where the track begins; commits the track
//   POSTGAP m:s:f         after INDEX 01: zero sectors after the track
// A position with a negative or overflowing number makes its line malformed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CueFile {
  std::string name;           // as the sheet writes it (without quotes)
  std::string resolved_path;  // where the name resolves to (psx_cue_resolve_file)
  uint8_t raw_payload;        // 1 when the type word is BINARY (any case)
  uint8_t exists;             // 1 when resolved_path exists and is not a folder
};

struct CueTrack {
  int32_t number;        // TRACK number
  uint8_t audio;         // type word contains AUDIO
  uint64_t file_index;   // index in CueSheet::files of the track's FILE
  uint32_t index1;       // INDEX 01, sectors from the start of its file
  uint32_t index0;       // INDEX 00, 0 when absent
  uint8_t has_index0;    // an INDEX 00 preceded the INDEX 01
  int32_t pregap;        // PREGAP sectors, 0 if none
  int32_t postgap;       // POSTGAP sectors, 0 if none
  uint32_t sector_size;  // 2352 for audio, 2048/2336/2352 from the type word, else 0
};

struct CueSheet {
  uint8_t ok = 0;  // the file could be opened
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
};

CueSheet psx_cue_parse(const std::string& cue_path);
std::string psx_cue_resolve_file(const std::string& name, const std::string& sheet_folder);
// ok, at least one FILE, and every FILE BINARY and present.
[[nodiscard]] bool psx_cue_all_files_usable(const CueSheet& sheet);
// Some FILE has a type other than BINARY.
[[nodiscard]] bool psx_cue_has_unmountable_payload(const CueSheet& sheet);
// file_index of the first data track whose FILE exists in the list; 0 when none.
[[nodiscard]] uint64_t psx_cue_first_data_file(const CueSheet& sheet);

// Case-insensitive extension test; extension given with its dot (".cue").
[[nodiscard]] bool psx_path_has_extension(const std::string& path, const char* extension);
