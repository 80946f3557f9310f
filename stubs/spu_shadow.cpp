// Stand-in for the SPU's float shadow mix until the audio output issue builds
// it: the switch is stored but the shadow stays off, nothing is captured and
// the canonical mix is never replaced.
#include "audio/spu.h"

namespace {
int g_shadow_configured;  // start-up's high-quality SPU switch
}  // namespace

void psx_spu_shadow_configure(int flag) { g_shadow_configured = flag != 0; }
int psx_spu_shadow_enabled() { return 0; }
void spu_shadow_reset() {}
void audio_shadow_check(int16_t*, uint32_t) {}
