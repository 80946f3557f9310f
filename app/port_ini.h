// "dorvask-port.ini": the key=value file a launcher and the in-game menus
// write.  Read at start-up into g_port_ini (sorted by key), exported into the
// process environment, and saved back by the menus through a temporary with
// the previous file kept as the backup.
// Reader: UTF-8 lines (CRLF allowed), trimmed; empty lines, "#"/";"
// comments, "[...]" lines and lines without "=" are skipped; key = text
// before the first "=", value = text after it, both trimmed; the last
// duplicate wins.  A missing file gives an empty map with the path set.
#pragma once
#include <cstdio>
#include <map>
#include <string>

using PortIniMap = std::map<std::string, std::string>;

struct PortIni {
  PortIniMap map;    // key -> value, sorted by key
  std::string path;  // the file's path (shown by the diagnostics boxes)
};
extern PortIni g_port_ini;

constexpr const char* kPortIniHeader = "# dorvask-port.ini - written by vantorine-game; one key=value per line\n";

// Parses ini text into a map (the reader rules above).
PortIniMap port_ini_parse(const std::string& text);

// Loads the file into ini (map replaced, path set).  False with a reason
// when the file exists but cannot be read; the map is then empty.
bool port_ini_load(PortIni* ini, const std::string& path, std::string* error);

// Writes the header and "key=value" lines in key order to "<path>.tmp",
// syncs it, moves the old file to "<path>.bak" and the temporary into
// place.  False when any step fails; the file on disk is then as it was.
// Keys that are empty or hold "=" or a line break, and values that hold a
// line break, would not read back as written: such a map is refused.
[[nodiscard]] bool port_ini_save(const PortIni& ini);

// Exports g_port_ini's keys into the environment (see the table in the .cpp);
// PS1_DORVASK_FILL_SCREEN gets "0" when still unset.
void port_ini_apply_env();

// The stored value, else a copy of the default.
std::string port_ini_get_string(const PortIniMap& map, const std::string& key, const std::string& fallback);
// The value when the whole text is a decimal number in -1..32767, else the
// default (also for a missing key or an empty value).
int port_ini_get_int(const PortIniMap& map, const std::string& key, int fallback);

// The --settings-info answer: "port_ini=<path>", each "key=value", then the
// effective PS1_DORVASK_FILL_SCREEN.
void port_ini_print_settings_info(FILE* out);

void port_ini_reset_for_tests();
