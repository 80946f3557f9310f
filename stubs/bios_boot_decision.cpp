// Stand-in for the BIOS boot decision until the frame-service issue builds
// it: the run always plays the real intro with LLE kernel calls; a request
// for either shortcut is answered "unavailable" (no built-in image profile
// has anchors yet).
#include "frontend/bios_boot.h"

BiosBootDecision* psx_bios_boot_decide(BiosBootDecision* out, const BiosBootRequest* in) {
  *out = BiosBootDecision{};
  if (in->hle) out->kernel_tier_unavailable = 1;
  if ((in->hle && !in->keep_intro) || in->fast_boot) out->boot_skip_unavailable = in->entry_known;
  return out;
}
