// The title netplay profile: registration rules, aspect selection, the
// stored settings fingerprint and the trusted fingerprint's byte layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cdrom/sha256.h"
#include "netplay/netplay_profile.h"

namespace {

TitleNetplayProfile plain(const char* id = "title") {
  return TitleNetplayProfile{"Title", id, 1, 1, 0, 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
}

const std::string kUpper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789ABCDEF";

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

TEST(NetprofileRegister, Rules) {
  const std::string id63(63, 'i'), id64(64, 'i');
  struct Row {
    const char* name;
    TitleNetplayProfile p;
    int32_t want;
  };
  auto with = [](TitleNetplayProfile p, auto edit) {
    edit(p);
    return p;
  };
  const Row rows[] = {
      {"63-character id", plain(id63.c_str()), 1},
      {"64-character id", plain(id64.c_str()), 0},
      {"empty id", plain(""), 0},
      {"no id", plain(nullptr), 0},
      {"empty name", with(plain(), [](auto& p) { p.name = ""; }), 0},
      {"aspect modes above 7", with(plain(), [](auto& p) { p.aspect_modes = 8; }), 0},
      {"empty renderer plugin", with(plain(), [](auto& p) { p.renderer_plugin = ""; }), 0},
      {"package without feature", with(plain(), [](auto& p) { p.package = "pkg"; }), 0},
      {"empty package feature", with(plain(), [](auto& p) { p.package = "pkg", p.package_feature = ""; }), 0},
      {"text_x without text_y", with(plain(), [](auto& p) { p.text_x = "x"; }), 0},
      {"texts without renderer",
       with(plain(), [](auto& p) { p.text_x = "x", p.text_y = "y", p.package = "a", p.package_feature = "b"; }), 0},
      {"texts with renderer and package", with(plain(), [](auto& p) {
         p.text_x = "x", p.text_y = "y", p.package = "a", p.package_feature = "b", p.renderer_plugin = "r";
       }),
       1},
  };
  for (const Row& r : rows) {
    psx_netprofile_reset_for_tests();
    EXPECT_EQ(psx_netprofile_register(&r.p), r.want) << r.name;
  }
  psx_netprofile_reset_for_tests();
  EXPECT_EQ(psx_netprofile_register(nullptr), 0);
  TitleNetplayProfile a = plain(), b = plain();
  ASSERT_EQ(psx_netprofile_register(&a), 1);
  EXPECT_EQ(psx_netprofile_register(&a), 1);  // the same record again
  EXPECT_EQ(psx_netprofile_register(&b), 0);  // an equal but other record
  EXPECT_EQ(psx_netprofile_get(), &a);
}

TEST(NetprofileQueries, WithoutAndWithProfile) {
  EXPECT_EQ(psx_netprofile_get(), nullptr);
  EXPECT_STREQ(psx_netprofile_id_or("dflt"), "dflt");
  EXPECT_EQ(psx_netprofile_allows_rollback(), 1);
  EXPECT_EQ(psx_netprofile_save_states_allowed(), 1);
  psx_netprofile_set_active(1);
  EXPECT_EQ(psx_netprofile_is_active(), 0);  // nothing to activate
  EXPECT_EQ(psx_netprofile_renderer_allowed(0), 1);
  EXPECT_EQ(psx_netprofile_allows_texture_banks(), 0);
  EXPECT_EQ(psx_netprofile_select_aspect(0), 0);
  EXPECT_EQ(psx_netprofile_mix_hash(0x1234), 0x1234u);
  EXPECT_EQ(psx_netprofile_set_settings_fingerprint(kUpper.c_str()), 0);  // needs a profile with a package

  static uint32_t hook_calls;
  TitleNetplayProfile p = plain("ab");
  p.allows_rollback = 0;
  p.save_states = 0;
  p.gl_features = 1;
  p.aspect_modes = 0;
  p.state_hook = [](void*) { return ++hook_calls, 0xC0FFEEu; };
  ASSERT_EQ(psx_netprofile_register(&p), 1);
  EXPECT_STREQ(psx_netprofile_id_or("dflt"), "ab");
  EXPECT_EQ(psx_netprofile_allows_rollback(), 0);
  EXPECT_EQ(psx_netprofile_save_states_allowed(), 1);  // not active yet
  EXPECT_EQ(psx_netprofile_state_hook(nullptr), 0u);
  psx_netprofile_set_active(1);
  EXPECT_EQ(psx_netprofile_save_states_allowed(), 0);
  EXPECT_EQ(psx_netprofile_has_state_hook(), 1);
  EXPECT_EQ(psx_netprofile_state_hook(nullptr), 0xC0FFEEu);
  EXPECT_EQ(hook_calls, 1u);
  EXPECT_EQ(psx_netprofile_renderer_allowed(1), 1);
  EXPECT_EQ(psx_netprofile_renderer_allowed(0), 0);
  EXPECT_EQ(psx_netprofile_allows_texture_banks(), 1);
  // FNV-1a-32 of "ab", with no aspect modes mixed in.
  EXPECT_EQ(psx_netprofile_mix_hash(0), 0x4D2505CAu);
}

TEST(NetprofileAspect, SelectionAtRegistrationAndLater) {
  struct Row {
    int32_t modes, selected;
  } rows[] = {{0, 0}, {1, 0}, {7, 0}, {6, 1}, {2, 1}, {4, 2}};
  for (const Row& r : rows) {
    psx_netprofile_reset_for_tests();
    TitleNetplayProfile p = plain();
    p.aspect_modes = r.modes;
    ASSERT_EQ(psx_netprofile_register(&p), 1);
    EXPECT_EQ(psx_netprofile_aspect_mode(), r.selected) << "aspect_modes " << r.modes;
  }
  psx_netprofile_reset_for_tests();
  TitleNetplayProfile p = plain();  // bit 0 only
  ASSERT_EQ(psx_netprofile_register(&p), 1);
  EXPECT_EQ(psx_netprofile_select_aspect(1), 0);
  EXPECT_EQ(psx_netprofile_select_aspect(3), 0);
  EXPECT_EQ(psx_netprofile_select_aspect(-1), 0);
  EXPECT_EQ(psx_netprofile_aspect_mode(), 0);
  psx_netprofile_reset_for_tests();
  p.aspect_modes = 5;
  ASSERT_EQ(psx_netprofile_register(&p), 1);
  EXPECT_EQ(psx_netprofile_select_aspect(2), 1);
  EXPECT_EQ(psx_netprofile_aspect_mode(), 2);
}

TEST(NetprofileFingerprint, WithoutProfileCopiesTheNormalisedInput) {
  char out[65];
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(trusted_profile_fingerprint("", out), 1);
  EXPECT_STREQ(out, "");
  ASSERT_EQ(trusted_profile_fingerprint(nullptr, out), 1);
  EXPECT_STREQ(out, "");
  ASSERT_EQ(trusted_profile_fingerprint(kUpper.c_str(), out), 1);
  EXPECT_EQ(out, lower(kUpper));
  EXPECT_EQ(trusted_profile_fingerprint(kUpper.substr(1).c_str(), out), 0);
  EXPECT_EQ(trusted_profile_fingerprint((kUpper + "0").c_str(), out), 0);
  EXPECT_EQ(trusted_profile_fingerprint(("g" + kUpper.substr(1)).c_str(), out), 0);
  EXPECT_EQ(trusted_profile_fingerprint("", nullptr), 0);
}

// The digest rebuilt here byte by byte, as a peer would.
std::string expected_digest(const std::vector<uint8_t>& bytes) {
  uint8_t d[32];
  sha256_digest(bytes.data(), bytes.size(), d);
  char hex[65];
  for (int i = 0; i < 32; i++) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

void put(std::vector<uint8_t>* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}

TEST(NetprofileFingerprint, DigestOverTheProfile) {
  EXPECT_EQ(std::strlen(kNetprofileFingerprintTag), 30u);
  TitleNetplayProfile p{"Name", "the-id", 1, 0, 1, 6, "render", nullptr, 1, "pkg", "feat", "tx", "ty"};
  ASSERT_EQ(psx_netprofile_register(&p), 1);  // selects mode 1
  // The stored host fingerprint: lowered; 63 digits refused and nothing stored.
  ASSERT_EQ(psx_netprofile_set_settings_fingerprint(kUpper.c_str()), 1);
  EXPECT_EQ(psx_netprofile_set_settings_fingerprint(kUpper.substr(1).c_str()), 0);
  EXPECT_EQ(psx_netprofile_set_settings_fingerprint(nullptr), 0);

  std::vector<uint8_t> b;
  put(&b, kNetprofileFingerprintTag);
  put(&b, "");
  put(&b, "Name");
  put(&b, "the-id");
  b.insert(b.end(), {6, 1, 1, 0, 1, 1});
  put(&b, "render");
  for (const char* s : {"pkg", "feat"}) put(&b, s);
  put(&b, lower(kUpper));
  for (const char* s : {"render", "tx", "ty"}) put(&b, s);
  char out[65];
  ASSERT_EQ(trusted_profile_fingerprint("", out), 1);
  EXPECT_EQ(out, expected_digest(b));

  // Mode 0 replaces the renderer plugin by one zero byte; an empty stored
  // host fingerprint and the input fingerprint take their places.
  ASSERT_EQ(psx_netprofile_set_settings_fingerprint(""), 1);
  psx_netprofile_reset_for_tests();
  TitleNetplayProfile q{"Name", "the-id", 0, 1, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(psx_netprofile_register(&q), 1);
  b.clear();
  put(&b, kNetprofileFingerprintTag);
  put(&b, lower(kUpper));
  put(&b, "Name");
  put(&b, "the-id");
  b.insert(b.end(), {0, 0, 0, 1, 0, 0});
  b.push_back(0);
  ASSERT_EQ(trusted_profile_fingerprint(kUpper.c_str(), out), 1);
  EXPECT_EQ(out, expected_digest(b));
}

}  // namespace
