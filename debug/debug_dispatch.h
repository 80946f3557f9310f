// The emulation-thread half of the debug port: the dispatcher that takes the
// posted request at a poll point and runs its command, the argument readers
// that handlers use on the request line, and the reply builder they answer
// with.  Request lines are searched textually for quoted keys; the I/O thread
// has already refused lines that are not one well-formed JSON object.
//
// Reply envelope: success `{"id":%d,"ok":true...}`, error exactly
// `{"id":%d,"ok":false,"error":"%s"}`.  Every appended piece is followed by
// a newline; handlers cut pieces between JSON tokens.
#pragma once
#include <cstddef>
#include <cstdint>

struct CardTransaction;

// Serves one posted request if there is one; cheap when there is none, and
// does nothing while a command is running (a command that reaches a poll
// point again) or before the server was ever started.
void debug_dispatch_command();

// ---- Reply building (only while a command runs; otherwise discarded) ----
void debug_reply_append(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_reply_append_text(const char* text);
void debug_reply_ok(int32_t id);
void debug_reply_error(int32_t id, const char* error);

// ---- Argument readers ----
// The value of the first occurrence of the quoted key anywhere in the line:
// a quoted value up to the next quote (no escapes), or a bare value up to a
// blank, ',' or '}'.  A bare value of decimal digits comes back as 0x%llX
// (saturating at 64 bits).  Null when the key is absent.
const char* debug_arg_get(const char* line, const char* key, char* out, size_t out_size);
// A signed base-prefixed number (0x hex, leading 0 octal), clamped to i32;
// the default when the key is absent or its value does not start with a
// digit or '-'.
[[nodiscard]] int32_t debug_arg_int(const char* line, const char* key, int32_t fallback);
// A hexadecimal value (so a JSON number is read as decimal, a JSON string as
// hex); false and *value unchanged when absent.
bool debug_arg_hex(const char* line, const char* key, uint32_t* value);
// An unsigned 64-bit base-prefixed value; false and *value unchanged when absent.
bool debug_arg_u64(const char* line, const char* key, uint64_t* value);

// ---- Shared formatting ----
// Writes [ "0x%08X",... ] at buffer + *position, stopping 16 bytes before size.
void debug_json_hex_words(char* buffer, size_t size, size_t* position, const uint32_t* words, uint32_t count);
// The function-trace window: seq_lo/seq_hi (u64), addr_lo/addr_hi (hex,
// default 0..0xFFFFFFFF), count (default 256, at least 1, stored capped at
// 2048).  Returns the count before the cap.
int32_t debug_args_seq_window(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo,
                              uint32_t* addr_hi, int32_t* count);
// One memory-card transaction as JSON, in several pieces.
void debug_reply_card_txn(const CardTransaction& txn, bool live);
