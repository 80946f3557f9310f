// Reads the trace switches once at start and arms what they ask for.  The
// default TCB, trigger and watched words are this title's data.
#include "debug/trace_arming.h"

#include <cstdio>
#include <cstring>

#include "debug/debug_hooks.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/guest_cycle_profile.h"
#include "debug/rings/parity_trace.h"
#include "platform/host_env.h"

namespace {

constexpr uint32_t kDefaultTcb = 0xA000E35Cu;
constexpr uint32_t kDefaultTrigger = 0x800CD3F8u;
constexpr uint32_t kDefaultWatch[kParityWatchMax] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u,
                                                     0x800CD3FCu, 0x800CD404u, 0x800200F4u};

bool switch_on(const char* name) { return host_env_rule_on(EnvRule::kNotLeadingZero, host_env_get(name), false); }

// Comma-separated numbers with base prefixes; empty and unreadable items
// are skipped, at most six kept.
int32_t parse_watch_list(const char* text, uint32_t* out) {
  int32_t n = 0;
  while (*text != '\0' && n < int32_t(kParityWatchMax)) {
    const char* comma = std::strchr(text, ',');
    const size_t len = comma != nullptr ? size_t(comma - text) : std::strlen(text);
    char item[32];
    uint32_t v = 0;
    if (len != 0 && len < sizeof item) {
      std::memcpy(item, text, len);
      item[len] = '\0';
      if (host_env_parse_u32(item, &v)) out[n++] = v;
    }
    if (comma == nullptr) break;
    text = comma + 1;
  }
  return n;
}

}  // namespace

void psx_diag_arm_traces_from_env() {
  const bool parity = switch_on("PSX_PARITY_TRACE");
  if (parity) {
    const uint32_t tcb = host_env_u32("PSX_PARITY_TCB", kDefaultTcb);
    const uint32_t trigger = host_env_u32("PSX_PARITY_TRIGGER", kDefaultTrigger);
    uint32_t watch[kParityWatchMax] = {};
    int32_t count = int32_t(kParityWatchMax);
    const char* list = host_env_get("PSX_PARITY_WATCH");
    if (list != nullptr && list[0] != '\0') count = parse_watch_list(list, watch);
    else std::memcpy(watch, kDefaultWatch, sizeof watch);
    psx_parity_configure(tcb, trigger, 136, 0, watch, count);
    psx_parity_arm(1);
    std::printf("vantorine: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, count);
  }
  if (parity || switch_on("PSX_DEVTRACE")) {
    psx_devtrace_arm(1);
    std::printf("vantorine: device-event trace ARMED\n");
  }
  std::fflush(stdout);
}

void psx_diag_bind_cpu_context(GuestCpuContext* ctx) {
  psx_debug_port_context = ctx;
  (void)psx_gcp_init();
}
