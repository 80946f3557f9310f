// Stand-in for the text-translation dispatch hook until the asset
// replacement issue builds it: neither capture nor patching is enabled.
#include "assets/text_xlate.h"

void psx_xlate_dispatch_hook(GuestCpuContext*, uint32_t) {}
