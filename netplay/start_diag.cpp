// The start-bisect and start-consumer logs and their switches, so that an
// offline and an online run can be compared Start press by Start press.
#include "netplay/start_diag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/guest_threads.h"
#include "devices/pad.h"

namespace {

// One environment switch: -1 not read yet, else 0 off / 1 on.
struct Switch {
  const char* variable;
  const char* announcement;  // printed to standard error when first read as on; null for none
  int state;
};

enum SwitchId { kBisect, kNoGcUpdate, kNoTipholdCapture, kNoCatchup, kNoReplayProduce, kSpin, kConsumer, kSwitches };

Switch g_switches[kSwitches];

void init_switches() {
  const Switch table[kSwitches] = {
      {"PSX_START_BISECT",
       "vantorine: start-bisect ON (PSX_START_BISECT=1 \xE2\x80\x94 every SDL/cap/stage/sio Start sample; hold Start "
       "1s offline + online; compare streams)\n",
       -1},
      {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", "vantorine: start-bisect NO GameControllerUpdate in admit spin\n",
       -1},
      {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", "vantorine: start-bisect NO TipHold capture refresh\n", -1},
      {"PSX_START_BISECT_NO_CATCHUP", "vantorine: start-bisect NO catch-up budget\n", -1},
      {"PSX_START_BISECT_NO_REPLAY_PRODUCE", "vantorine: start-bisect NO Replay tip produce\n", -1},
      {"PSX_START_BISECT_SPIN", nullptr, -1},
      {"PSX_START_CONSUMER",
       "vantorine: start-consumer ON (PSX_START_CONSUMER=1 \xE2\x80\x94 per-sim Start bit at SIO apply; hold Start "
       "offline + online; compare game-visible timelines)\n",
       -1},
  };
  std::memcpy(g_switches, table, sizeof table);
}

struct Counters {
  uint32_t bisect_lines;    // start-bisect lines printed
  uint32_t consumer_sim;    // start-consumer frame number
  uint32_t consumer_lines;  // start-consumer lines printed
  uint32_t last_sim[3];     // per port: sim of the last sample
  int last_start[3];        // per port: Start held at the last sample
  int has_sample[3];        // per port: a sample exists
};
Counters g_counters;
bool g_initialised = false;

int switch_on(SwitchId id) {
  if (!g_initialised) {
    init_switches();
    g_initialised = true;
  }
  Switch& s = g_switches[id];
  if (s.state < 0) {
    const char* v = std::getenv(s.variable);
    s.state = v != nullptr && std::strcmp(v, "1") == 0;
    if (s.state && s.announcement != nullptr) {
      std::fputs(s.announcement, stderr);
      std::fflush(stderr);
    }
  }
  return s.state;
}

const char* sample_text(int v) { return v < 0 ? "na" : (v != 0 ? "1" : "0"); }

}  // namespace

int psx_start_bisect_enabled() { return switch_on(kBisect); }
int psx_start_bisect_no_gc_update() { return switch_on(kNoGcUpdate); }
int psx_start_bisect_no_tiphold_capture() { return switch_on(kNoTipholdCapture); }
int psx_start_bisect_no_catchup() { return switch_on(kNoCatchup); }
int psx_start_bisect_no_replay_produce() { return switch_on(kNoReplayProduce); }
int psx_start_bisect_spin() { return switch_on(kSpin); }
int psx_start_consumer_enabled() { return switch_on(kConsumer); }

void psx_start_bisect_log(const char* stage, uint32_t sim, int sdl, int cap, int deb, int sio, int latch,
                          int tip_hold, int resim) {
  if (!psx_start_bisect_enabled()) return;
  g_counters.bisect_lines++;
  std::fprintf(stderr,
               "vantorine: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
               "tip_hold=%d resim=%d\n",
               g_counters.bisect_lines, "offline", stage != nullptr ? stage : "?", unsigned(psx_host_ms_now()), sim,
               sample_text(sdl), sample_text(cap), sample_text(deb), sample_text(sio), latch != 0, tip_hold != 0,
               resim != 0);
  std::fflush(stderr);
}

uint32_t psx_start_consumer_next_sim() { return psx_start_consumer_enabled() ? ++g_counters.consumer_sim : 0; }

void psx_start_consumer_log(int port, uint32_t sim, uint16_t buttons) {
  if (port < 0 || port > 2 || !psx_start_consumer_enabled()) return;
  int start = (buttons & 0x0008) == 0;
  const char* edge = "-";
  if (g_counters.has_sample[port]) {
    if (start != g_counters.last_start[port]) edge = start ? "\xE2\x86\x93" : "\xE2\x86\x91";
    else if (sim == g_counters.last_sim[port]) return;
  }
  g_counters.consumer_lines++;
  std::fprintf(stderr,
               "vantorine: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
               "resim=%d\n",
               g_counters.consumer_lines, "offline", sim, port, start, edge, unsigned(buttons),
               unsigned(psx_host_ms_now()), 0);
  std::fflush(stderr);
  g_counters.last_sim[port] = sim;
  g_counters.last_start[port] = start;
  g_counters.has_sample[port] = 1;
}

void psx_netplay_reset_pads() { psx_pad_reset_all(); }

void psx_start_diag_reset_for_tests() {
  g_initialised = false;
  g_counters = Counters{};
}
