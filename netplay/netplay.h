// The interface to a netplay and lobby library.  This build carries none:
// every entry point a caller reaches answers as "no session", so the netplay
// branches of start-up, the frame service, presentation, input and the save
// states take their offline path.  Entry points nothing calls are left out.
#pragma once
#include <cstddef>
#include <cstdint>

struct NetplayOptions;
struct NetplayPadFrame;
struct GuestCpuContext;

// Host offer of a session; first word non-zero when an offer is present.
struct NetplaySessionOffer {
  int32_t present;  // an offer from the host arrived
  char text[256];   // the offer's texts (never filled without a library)
};

// Whether a netplay session can be active: 0, so no session ever is.
[[nodiscard]] int netplay_library_present();
// Writes the architecture text ("off") and the player counts (0); answers 0.
int psx_netplay_architecture(char* buf, size_t size, int* max_players, int* players);
[[nodiscard]] int psx_netplay_is_resimulating();
[[nodiscard]] int psx_netplay_link_up();
[[nodiscard]] const char* psx_netplay_transport_name();
[[nodiscard]] int psx_netplay_skip_pad_transform();
[[nodiscard]] int psx_netplay_input_player();
[[nodiscard]] int psx_netplay_local_player();
[[nodiscard]] int psx_netplay_local_port();
[[nodiscard]] uint32_t psx_netplay_sim_tick();
void psx_netplay_note_pass_done();
[[nodiscard]] int psx_netplay_blocks_pass();
[[nodiscard]] int psx_netplay_present_hook(void* a, int b, int c, void* present);
// 0 for a started session, a negative code for a failure (always -1 here).
[[nodiscard]] int psx_netplay_start(const NetplayOptions* opts);
void psx_netplay_stop();
void psx_netplay_reset();
void psx_netplay_submit_admit_pad(const NetplayPadFrame* frame);
void psx_netplay_note_admit_sample(int a, int b, int sampled, uint16_t buttons);
void psx_netplay_note_state_loaded();
[[nodiscard]] int psx_netplay_trace_enabled();
[[nodiscard]] int psx_netplay_wants_local_input();
[[nodiscard]] int psx_netplay_input_desync(uint32_t* tick, uint32_t* local_hash, uint32_t* remote_hash);
[[nodiscard]] int psx_netplay_peer_lost(uint32_t silence_limit_ms);
void psx_netplay_admit_begin();
[[nodiscard]] uint32_t psx_netplay_peer_timeout_ms();
void psx_netplay_note_boot();
[[nodiscard]] int psx_netplay_is_host();
[[nodiscard]] int psx_netplay_synced_save(int slot);
[[nodiscard]] int psx_netplay_synced_load(int slot);
[[nodiscard]] int psx_netplay_in_state_barrier();
[[nodiscard]] int psx_netplay_load_failed();
void psx_netplay_service();
[[nodiscard]] int psx_netplay_admitted();
void psx_netplay_frame_service();
[[nodiscard]] int psx_netplay_pending_skips();
void psx_netplay_consume_skip();
void psx_netplay_admit_idle(int idle);
// Writes "off" (bounded by size; nothing for a null buffer or size 0).
void psx_netplay_link_status_text(char* buf, size_t size);
// Writes "off"; tick and remote lead 0 (null outputs skipped).
void psx_netplay_stall_status(char* buf, size_t size, uint32_t* tick, int32_t* remote_lead);
void psx_netplay_attach_context(GuestCpuContext* ctx);
[[nodiscard]] uint32_t psx_netplay_resolved_through();
[[nodiscard]] int psx_netplay_rollback_enabled();
void psx_netplay_poll_hook(GuestCpuContext* ctx, uint32_t resume_pc);
void psx_netplay_return_to_lobby();
void psx_netplay_admit_poll();
void psx_netplay_note_disc_policy();
[[nodiscard]] const NetplaySessionOffer* psx_netplay_session_offer();
[[nodiscard]] int psx_netplay_shutdown(void* reserved);
void psx_netplay_release();
