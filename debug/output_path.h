// The rule for files that debug commands write: a path is taken relative to
// the output folder (the working directory when the server started) and must
// stay inside it.  Absolute paths, ".." leaving the folder and links leading
// out of it are refused, so a client of the port cannot write anywhere else.
#pragma once
#include <string>

constexpr const char kDebugErrorOutsideOutput[] = "path outside the output folder";

// Null and the absolute path to write in *resolved when the path may be
// written; otherwise kDebugErrorOutsideOutput and *resolved untouched.
[[nodiscard]] const char* debug_output_path(const char* requested, std::string* resolved);
