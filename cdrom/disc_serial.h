// Disc identity from its boot line: the serial (four letters, a hyphen, five
// digits, e.g. ABCD-12345) named by a "cdrom:" boot path, and the region its
// four-letter prefix implies.  Pure functions over their arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The first serial named by a "cdrom:" path in the bytes; empty when none.
std::string psx_disc_serial_from_boot_text(const uint8_t* data, size_t length);
// "NTSC-U", "PAL", "NTSC-J", or empty for an unknown prefix.
std::string psx_disc_region_from_serial(const std::string& serial);
