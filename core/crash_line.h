// The crash line: every fatal path of the guest execution core rewrites the
// one-line "psx_crash.txt" in the current folder, then ends in psx_fatal.
#pragma once

constexpr const char* kCrashFileName = "psx_crash.txt";

// Writes text and a newline to "psx_crash.txt" (truncating it; skipped when
// the file cannot be opened, so a full disk never blocks the fatal path),
// then calls psx_fatal(text).
[[noreturn]] void psx_crash_line(const char* text);
