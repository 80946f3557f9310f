// Stand-in for the mod runtime's lock until the mod runtime issue builds it:
// mod services are never refused.
#include "mods/mods_lock.h"

int mods_locked() { return 0; }
