// The BIOS boot decision: whether the run serves kernel calls by HLE and
// whether it skips the BIOS intro, from six flags.  A pure function; the
// frame-service issue builds it.
#pragma once
#include <cstdint>

struct BiosBootRequest {
  uint32_t hle;             // HLE asked for (bios_hle, PSX_BIOS_HLE)
  uint32_t keep_intro;      // keep the intro although HLE is on
  uint32_t fast_boot;       // the fast_boot setting
  uint32_t deliver_anchor;  // the BIOS profile has a DeliverEvent anchor
  uint32_t shell_anchor;    // the BIOS profile has a shell-entry anchor
  uint32_t entry_known;     // the title gives the game entry
};
struct BiosBootDecision {
  uint32_t kernel_tier, boot_skip, kernel_tier_unavailable, boot_skip_unavailable;
};
BiosBootDecision* psx_bios_boot_decide(BiosBootDecision* out, const BiosBootRequest* in);
