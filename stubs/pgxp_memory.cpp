// Stand-in for the PGXP memory hooks until the PGXP issue builds them: no
// shadow exists, so there is nothing to drop.
#include "devices/pgxp_memory.h"

void psx_pgxp_invalidate_word(uint32_t) {}
