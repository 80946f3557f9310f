// Disc serial from boot text and region from serial prefix.
#include "cdrom/disc_serial.h"

namespace {

// ASCII case rules, whatever the process locale says.
char upper(uint8_t c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); }
char lower(uint8_t c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The serial named by the boot path starting at `at` (just after "cdrom:"),
// empty when the file name there is no serial.
std::string serial_at(const uint8_t* data, size_t length, size_t at) {
  while (at < length && (data[at] == '\\' || data[at] == '/')) at++;
  std::string token;
  for (; at < length; ++at) {
    uint8_t c = data[at];
    if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
    token += char(c);
    if (token.size() > 32) break;
  }
  size_t cut = token.find_last_of("\\/");
  if (cut != std::string::npos) token.erase(0, cut + 1);
  std::string alnum;
  for (char c : token)
    if (is_ascii_alpha(c) || is_ascii_digit(c)) alnum += upper(uint8_t(c));
  if (alnum.size() <= 8) return {};
  for (int i = 0; i < 4; ++i)
    if (!is_ascii_alpha(alnum[i])) return {};
  for (int i = 4; i < 9; ++i)
    if (!is_ascii_digit(alnum[i])) return {};
  return alnum.substr(0, 4) + "-" + alnum.substr(4, 5);
}

}  // namespace

std::string psx_disc_serial_from_boot_text(const uint8_t* data, size_t length) {
  static const char kPrefix[] = "cdrom:";
  if (data == nullptr || length <= 6) return {};
  for (size_t i = 0; i + 6 < length; ++i) {
    bool match = true;
    for (size_t k = 0; k < 6 && match; ++k) match = lower(data[i + k]) == kPrefix[k];
    if (!match) continue;
    std::string serial = serial_at(data, length, i + 6);
    if (!serial.empty()) return serial;
  }
  return {};
}

std::string psx_disc_region_from_serial(const std::string& serial) {
  if (serial.size() < 4) return {};
  std::string prefix;
  for (int i = 0; i < 4; ++i) prefix += upper(uint8_t(serial[size_t(i)]));
  static const struct {
    const char* prefix;
    const char* region;
  } kTable[] = {
      {"SCUS", "NTSC-U"}, {"SLUS", "NTSC-U"}, {"LSP9", "NTSC-U"}, {"SCES", "PAL"},
      {"SLES", "PAL"},    {"SCED", "PAL"},    {"SLED", "PAL"},    {"SCPS", "NTSC-J"},
      {"SLPS", "NTSC-J"}, {"SLPM", "NTSC-J"}, {"SCPM", "NTSC-J"}, {"ESPM", "NTSC-J"},
  };
  for (const auto& row : kTable)
    if (prefix == row.prefix) return row.region;
  return {};
}

std::string psx_disc_boot_exe_name_from_text(const uint8_t* data, size_t length) {
  static const char kKey[] = "cdrom:";
  size_t at = 0;
  for (; at + 6 <= length; at++) {
    size_t k = 0;
    while (k < 6 && lower(data[at + k]) == kKey[k]) k++;
    if (k == 6) break;
  }
  if (at + 6 > length) return {};
  at += 6;
  while (at < length && (data[at] == '\\' || data[at] == '/')) at++;
  std::string name;
  for (; at < length; at++) {
    uint8_t c = data[at];
    if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
    name += char(c);
    if (name.size() > 64) break;
  }
  size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}
