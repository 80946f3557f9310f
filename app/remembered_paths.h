// "disc.cfg" and "bios.cfg": the disc and BIOS images the player last chose
// with --disc / --bios, so the next start finds them without the switch.
// Format: one line, the absolute path in UTF-8, then "\n".  Read: the first
// line with trailing CR/LF/spaces trimmed.  Written through a temporary
// (sync, rename), only by the caller once the image passed its check.
#pragma once
#include <string>
#include <vector>

// The remembered path, empty when the file is missing, unreadable or empty.
std::string remembered_path_read(const std::string& cfg_file);

// Stores image_path made absolute; false with a reason on failure.
[[nodiscard]] bool remembered_path_write(const std::string& cfg_file, const std::string& image_path,
                                         std::string* error);

// The image to use: the switch's value when given, else the remembered one
// when its file still exists, else empty.  A remembered path whose file is
// gone adds "vantorine: remembered <kind> <path> not found; ignoring <cfg name>".
// kind is "disc" or "BIOS".  *from_switch tells whether the switch gave it.
std::string remembered_path_choose(const std::string& from_switch_value, const std::string& cfg_file,
                                   const char* kind, bool* from_switch, std::vector<std::string>* messages);
