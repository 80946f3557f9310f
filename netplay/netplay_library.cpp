// The entry points of the absent netplay library that the runtime calls,
// each answering as a library that holds no session would.  Their answers
// keep every caller on its offline path; nothing here holds state.
#include <cstring>

#include "netplay/netplay.h"

namespace {

NetplaySessionOffer g_offer{};  // stays zero: no host ever offers

void write_text(char* buf, size_t size, const char* text) {
  if (buf == nullptr || size == 0) return;
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(buf, text, n);
  buf[n] = '\0';
}

}  // namespace

int netplay_library_present() { return 0; }

int psx_netplay_architecture(char* buf, size_t size, int* max_players, int* players) {
  write_text(buf, size, "off");
  if (max_players != nullptr) *max_players = 0;
  if (players != nullptr) *players = 0;
  return 0;
}

int psx_netplay_is_resimulating() { return 0; }
int psx_netplay_link_up() { return 0; }
const char* psx_netplay_transport_name() { return "none"; }
int psx_netplay_skip_pad_transform() { return 0; }
int psx_netplay_input_player() { return -1; }
int psx_netplay_local_player() { return -1; }
int psx_netplay_local_port() { return 0; }
uint32_t psx_netplay_sim_tick() { return 0; }
void psx_netplay_note_pass_done() {}
int psx_netplay_blocks_pass() { return 0; }
int psx_netplay_present_hook(void*, int, int, void*) { return 0; }
int psx_netplay_start(const NetplayOptions*) { return -1; }
void psx_netplay_stop() {}
void psx_netplay_reset() {}
void psx_netplay_submit_admit_pad(const NetplayPadFrame*) {}
void psx_netplay_note_admit_sample(int, int, int, uint16_t) {}
void psx_netplay_note_state_loaded() {}
int psx_netplay_trace_enabled() { return 0; }
int psx_netplay_wants_local_input() { return 0; }

int psx_netplay_input_desync(uint32_t*, uint32_t*, uint32_t*) { return 0; }

int psx_netplay_peer_lost(uint32_t) { return 0; }
void psx_netplay_admit_begin() {}
uint32_t psx_netplay_peer_timeout_ms() { return 1500; }
void psx_netplay_note_boot() {}
int psx_netplay_is_host() { return 0; }
int psx_netplay_synced_save(int) { return 0; }
int psx_netplay_synced_load(int) { return 0; }
int psx_netplay_in_state_barrier() { return 0; }
int psx_netplay_load_failed() { return 0; }
void psx_netplay_service() {}
int psx_netplay_admitted() { return 1; }
void psx_netplay_frame_service() {}
int psx_netplay_pending_skips() { return 0; }
void psx_netplay_consume_skip() {}
void psx_netplay_admit_idle(int) {}
void psx_netplay_link_status_text(char* buf, size_t size) { write_text(buf, size, "off"); }

void psx_netplay_stall_status(char* buf, size_t size, uint32_t* tick, int32_t* remote_lead) {
  write_text(buf, size, "off");
  if (tick != nullptr) *tick = 0;
  if (remote_lead != nullptr) *remote_lead = 0;
}

void psx_netplay_attach_context(GuestCpuContext*) {}
uint32_t psx_netplay_resolved_through() { return 0; }
int psx_netplay_rollback_enabled() { return 0; }
void psx_netplay_poll_hook(GuestCpuContext*, uint32_t) {}
void psx_netplay_return_to_lobby() {}
void psx_netplay_admit_poll() {}
void psx_netplay_note_disc_policy() {}
const NetplaySessionOffer* psx_netplay_session_offer() { return &g_offer; }
int psx_netplay_shutdown(void*) { return -1; }
void psx_netplay_release() {}
