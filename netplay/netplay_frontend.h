// The netplay front end's share of starting and ending a run: the options
// record (defaults, then the environment), the failed-start report, quitting
// with a match-end reason, and the split-view display aspect.
#pragma once
#include <cstdint>

// Filled by main; fields in this order are part of the library interface.
struct NetplayOptions {
  int32_t enabled;               // PSX_NETPLAY
  int32_t slot;                  // this machine's session slot
  int32_t host_spectates;        // the host watches instead of playing
  int32_t slots;                 // session slots (the slot check bounds them to 2..32)
  int32_t input_player;          // -1: chosen by the session
  int32_t delay;                 // input delay in frames
  int32_t prediction;            // rollback prediction window in frames
  int32_t force_turn;            // relay through TURN
  int32_t transport;             // 0 default, 1 ice, 2 lan
  int32_t mode;                  // 0 delay-based lockstep, 1 rollback
  int32_t guest_memcard;         // the guest uses its own memory card
  char settings_fingerprint[65]; // 64 lower-case hex digits, or empty
  uint32_t session_id;
  char bind[64];                 // local address:port
  char peer[64];                 // the other player's address:port, or empty
};

void psx_netplay_default_options(NetplayOptions* opts);
void netplay_env_options(NetplayOptions* opts);
void psx_netfront_report_start_failure(int code, const NetplayOptions* opts);
// Ends the run with a match-end reason key (may be null); exit code 0.
[[noreturn]] void psx_app_quit_with_reason(const char* key);
// The user text the last quit stored (null when none).
[[nodiscard]] const char* psx_netfront_quit_text();
void psx_netfront_aspect_policy(int netplay_requested);
