// Disc identity from its boot line: the serial (four letters, a hyphen, five
// digits, e.g. ABCD-12345) named by a "cdrom:" boot path, and the region its
// four-letter prefix implies.  Pure functions over their arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The first serial named by a "cdrom:" path in the bytes; empty when none.
std::string psx_disc_serial_from_boot_text(const uint8_t* data, size_t length);
// The boot executable named by the first "cdrom:" path of SYSTEM.CNF's
// bytes (case-insensitive): leading slashes skipped, the path up to a NUL,
// tab, line break, space or ";" (at most 65 characters), its last
// component.  Empty when there is none.
std::string psx_disc_boot_exe_name_from_text(const uint8_t* data, size_t length);
// "NTSC-U", "PAL", "NTSC-J", or empty for an unknown prefix.
std::string psx_disc_region_from_serial(const std::string& serial);
