// What the debug port checks of a request line before anything acts on it,
// and the escaping of texts that replies echo.  A line cut at the length
// limit or a broken JSON object would otherwise run as some other command
// or path, and an echoed quote would break the reply's JSON.
#pragma once
#include <cstddef>

constexpr const char kDebugErrorTooLong[] = "request too long";
constexpr const char kDebugErrorMalformed[] = "malformed request";

// kDebugErrorMalformed for a line holding a control byte (other than a tab)
// or starting with '{' (after blanks) without being exactly one well-formed
// JSON object; null when the line may be posted.
[[nodiscard]] const char* debug_request_line_error(const char* line, size_t length);

// Writes text into out (size > 0) with '\' and '"' backslashed and control
// bytes as \u00XX, NUL-terminated; an escape that does not fit is left out
// whole.  Returns the bytes written without the NUL.
size_t debug_json_escape(char* out, size_t size, const char* text);
