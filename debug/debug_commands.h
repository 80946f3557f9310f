// The debug port's vocabulary: a constant table from command name to the
// handler that serves it, searched in row order.  The families of commands
// add their rows at their places in the row order as they are built; a
// name not in the table is answered "unknown command".
#pragma once
#include <cstdint>

// A handler answers only through the reply builder (debug_dispatch.h); it
// gets the request id and the whole request line.
using DebugCommandHandler = void (*)(int32_t id, const char* line);

struct DebugCommandRow {
  const char* name;             // null in the terminating row
  DebugCommandHandler handler;  // null in the terminating row
};

// The rows in their fixed order, ended by a row whose name is null.
extern const DebugCommandRow kDebugCommandTable[];
// The first row whose name equals name exactly (case-sensitive), or null.
[[nodiscard]] const DebugCommandRow* debug_command_find(const char* name);
