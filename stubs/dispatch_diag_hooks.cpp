// Stand-in for the instruction-freeze target until the instruction-freeze
// commands issue builds it: nothing is frozen.
#include "debug/dispatch_diag_hooks.h"

InsnFreezeTarget psx_insn_freeze;
