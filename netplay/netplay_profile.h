// The title netplay profile: how a game may be played online (display
// aspects, rollback, save states, renderer, packages) and the trusted
// fingerprint that lets peers check they run the same rules.  One profile at
// most is registered per run; without one every query answers "no profile".
#pragma once
#include <cstddef>
#include <cstdint>

struct TitleNetplayProfile {
  const char* name;             // display name; not empty
  const char* id;               // identifier, 1..63 characters
  int32_t allows_rollback;      // non-zero permits rollback mode
  int32_t save_states;          // non-zero permits save states while active
  int32_t flag_c;               // mixed into the fingerprint
  int32_t aspect_modes;         // bit 0 4:3, bit 1 16:9, bit 2 21:9; at most 7
  const char* renderer_plugin;  // renderer plugin the profile needs, or null
  uint32_t (*state_hook)(void* arg);  // word the save-state digest mixes in, or null
  int32_t gl_features;          // needs OpenGL; permits native texture banks
  const char* package;          // accepted package, or null (then package_feature too)
  const char* package_feature;
  const char* text_x;           // present exactly when text_y is
  const char* text_y;
};

[[nodiscard]] int32_t psx_netprofile_register(const TitleNetplayProfile* profile);
[[nodiscard]] const TitleNetplayProfile* psx_netprofile_get();
[[nodiscard]] const char* psx_netprofile_id_or(const char* fallback);
[[nodiscard]] int32_t psx_netprofile_allows_rollback();
[[nodiscard]] int32_t psx_netprofile_save_states_allowed();
void psx_netprofile_set_active(int32_t flag);
[[nodiscard]] int32_t psx_netprofile_is_active();
[[nodiscard]] int32_t psx_netprofile_select_aspect(int32_t mode);
[[nodiscard]] int32_t psx_netprofile_aspect_mode();
[[nodiscard]] int32_t psx_netprofile_has_state_hook();
[[nodiscard]] uint32_t psx_netprofile_state_hook(void* arg);
[[nodiscard]] int32_t psx_netprofile_allows_texture_banks();
[[nodiscard]] int32_t psx_netprofile_renderer_allowed(int32_t renderer);
[[nodiscard]] int32_t psx_netprofile_set_settings_fingerprint(const char* text);
// Writes 64 lower-case hex digits (or the normalised input without a
// profile) into out[65]; 0 for a null buffer or a malformed input.
[[nodiscard]] int32_t trusted_profile_fingerprint(const char* settings_fingerprint, char* out);
[[nodiscard]] uint32_t psx_netprofile_mix_hash(uint32_t value);

// The fixed text that opens every trusted fingerprint (30 characters).
extern const char kNetprofileFingerprintTag[31];

// Program-start state (tests).
void psx_netprofile_reset_for_tests();
