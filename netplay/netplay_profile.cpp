// Registry of the title netplay profile and its trusted fingerprint: a
// SHA-256 over the profile's fields and the host's settings fingerprint, so
// that peers with different rules never agree on a session.
#include "netplay/netplay_profile.h"

#include <cstdio>
#include <cstring>

#include "cdrom/sha256.h"

const char kNetprofileFingerprintTag[31] = "vantorine-title-netprofile-v01";
static_assert(sizeof kNetprofileFingerprintTag == 31);

namespace {

const TitleNetplayProfile* g_profile = nullptr;  // the registered profile, or null
int32_t g_aspect_mode = 0;                        // selected display aspect mode 0..2
int32_t g_active = 0;                             // players agreed on the profile
char g_settings_fp[65] = {};                      // host settings fingerprint, or empty

bool nonempty(const char* s) { return s != nullptr && s[0] != '\0'; }

// Empty, or 64 hex digits lowered into out[65]; false for anything else.
bool normalise_fingerprint(const char* text, char* out) {
  if (text == nullptr || text[0] == '\0') {
    out[0] = '\0';
    return true;
  }
  for (int i = 0; i < 64; i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    out[i] = c;
  }
  if (text[64] != '\0') return false;
  out[64] = '\0';
  return true;
}

void feed_text(Sha256Context* ctx, const char* s) {
  if (s == nullptr) s = "";
  psx_sha256_update(ctx, s, std::strlen(s) + 1);
}

}  // namespace

int32_t psx_netprofile_register(const TitleNetplayProfile* p) {
  if (p == nullptr || !nonempty(p->name) || !nonempty(p->id) || std::strlen(p->id) >= 64) return 0;
  if (p->aspect_modes < 0 || p->aspect_modes > 7) return 0;
  if (p->renderer_plugin != nullptr && p->renderer_plugin[0] == '\0') return 0;
  if ((p->package == nullptr) != (p->package_feature == nullptr)) return 0;
  if (p->package != nullptr && (!nonempty(p->package) || !nonempty(p->package_feature))) return 0;
  if ((p->text_x == nullptr) != (p->text_y == nullptr)) return 0;
  if (p->text_x != nullptr &&
      (!nonempty(p->text_x) || !nonempty(p->text_y) || p->renderer_plugin == nullptr || p->package == nullptr))
    return 0;
  if (g_profile != nullptr) return g_profile == p ? 1 : 0;
  g_profile = p;
  if (p->aspect_modes == 0 || (p->aspect_modes & 1)) g_aspect_mode = 0;
  else if (p->aspect_modes & 2) g_aspect_mode = 1;
  else g_aspect_mode = 2;
  return 1;
}

const TitleNetplayProfile* psx_netprofile_get() { return g_profile; }
const char* psx_netprofile_id_or(const char* fallback) { return g_profile != nullptr ? g_profile->id : fallback; }
int32_t psx_netprofile_allows_rollback() { return g_profile == nullptr || g_profile->allows_rollback != 0; }

int32_t psx_netprofile_save_states_allowed() {
  return !g_active || g_profile == nullptr || g_profile->save_states != 0;
}

void psx_netprofile_set_active(int32_t flag) { g_active = g_profile != nullptr && flag != 0; }
int32_t psx_netprofile_is_active() { return g_active; }

int32_t psx_netprofile_select_aspect(int32_t mode) {
  if (mode < 0 || mode >= 3 || g_profile == nullptr || !(g_profile->aspect_modes & (1 << mode))) return 0;
  g_aspect_mode = mode;
  return 1;
}

int32_t psx_netprofile_aspect_mode() { return g_aspect_mode; }

int32_t psx_netprofile_has_state_hook() { return g_active && g_profile != nullptr && g_profile->state_hook; }

uint32_t psx_netprofile_state_hook(void* arg) {
  return psx_netprofile_has_state_hook() ? g_profile->state_hook(arg) : 0;
}

int32_t psx_netprofile_allows_texture_banks() { return g_profile != nullptr && g_profile->gl_features != 0; }

int32_t psx_netprofile_renderer_allowed(int32_t renderer) {
  return g_profile == nullptr || renderer == 1 || g_profile->gl_features == 0;
}

int32_t psx_netprofile_set_settings_fingerprint(const char* text) {
  if (text == nullptr) return 0;
  if (text[0] == '\0') {
    g_settings_fp[0] = '\0';
    return 1;
  }
  char norm[65];
  if (!normalise_fingerprint(text, norm) || g_profile == nullptr || g_profile->package == nullptr) return 0;
  std::memcpy(g_settings_fp, norm, sizeof norm);
  return 1;
}

int32_t trusted_profile_fingerprint(const char* settings_fingerprint, char* out) {
  char norm[65];
  if (out == nullptr || !normalise_fingerprint(settings_fingerprint, norm)) return 0;
  const TitleNetplayProfile* p = g_profile;
  if (p == nullptr) {
    std::memcpy(out, norm, std::strlen(norm) + 1);
    return 1;
  }
  Sha256Context ctx;
  psx_sha256_init(&ctx);
  psx_sha256_update(&ctx, kNetprofileFingerprintTag, sizeof kNetprofileFingerprintTag);
  feed_text(&ctx, norm);
  feed_text(&ctx, p->name);
  feed_text(&ctx, p->id);
  const uint8_t flags[6] = {uint8_t(p->aspect_modes), uint8_t(p->aspect_modes != 0 ? g_aspect_mode : 0),
                            uint8_t(p->allows_rollback != 0), uint8_t(p->save_states != 0),
                            uint8_t(p->flag_c != 0), uint8_t(p->gl_features != 0)};
  psx_sha256_update(&ctx, flags, sizeof flags);
  if (g_aspect_mode != 0) feed_text(&ctx, p->renderer_plugin);
  else feed_text(&ctx, "");
  if (p->package != nullptr) {
    feed_text(&ctx, p->package);
    feed_text(&ctx, p->package_feature);
    feed_text(&ctx, g_settings_fp);
    feed_text(&ctx, p->renderer_plugin);
    feed_text(&ctx, p->text_x);
    feed_text(&ctx, p->text_y);
  }
  uint8_t digest[32];
  psx_sha256_final(&ctx, digest);
  for (int i = 0; i < 32; i++) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
  return 1;
}

uint32_t psx_netprofile_mix_hash(uint32_t value) {
  if (g_profile == nullptr) return value;
  uint32_t h = 0x811C9DC5u;
  for (const char* s = g_profile->id; *s != '\0'; s++) h = (h ^ uint8_t(*s)) * 16777619u;
  if (g_profile->aspect_modes != 0) return value ^ ((h ^ uint32_t(g_aspect_mode)) * 16777619u);
  return value ^ h;
}

void psx_netprofile_reset_for_tests() {
  g_profile = nullptr;
  g_aspect_mode = 0;
  g_active = 0;
  g_settings_fp[0] = '\0';
}
