// The non-local escape used by guest thread switches and guest exceptions.
//
// A jump skips every host frame between the jump and its escape point, so
// those frames must hold only trivially destructible locals (no std::string,
// vector, unique_ptr).  HOST_ESCAPE_SET must be expanded in the frame that
// stays alive, hence a macro and not a function.  _setjmp/_longjmp do not
// save or restore the signal mask: an escape is a plain jump.
#pragma once
#include <setjmp.h>

struct HostEscapePoint {
  jmp_buf buf;
  bool armed;  // set by the owner while buf is valid (diagnostics only)
};

#define HOST_ESCAPE_SET(point) _setjmp((point).buf)

[[noreturn]] inline void host_escape_jump(HostEscapePoint& point, int value) {
  _longjmp(point.buf, value);
}
