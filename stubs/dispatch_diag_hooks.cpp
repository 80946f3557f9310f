// Stand-in for the instruction-freeze target and the debug mailbox until
// the debug-server issue builds them: nothing is frozen and the mailbox is
// empty.
#include "debug/dispatch_diag_hooks.h"

InsnFreezeTarget psx_insn_freeze;

void debug_dispatch_command() {}
