// BIOS agreement and its texts, CRC texts, match-end and start-error texts,
// error classes, the held-for test, the role decision and the slot check.
#include <gtest/gtest.h>

#include <string>

#include "netplay/netplay_rules.h"

namespace {

constexpr uint32_t k1001 = 0x37157331u, k5501 = 0x8D8CB7E4u, kOther = 0x0BADF00Du;

BiosOffer dump(uint32_t crc, int openbios = 1, int prefers = 0, int insists = 0) {
  return BiosOffer{1, openbios, 1, prefers, crc, insists};
}

TEST(NetplayBios, Agreement) {
  struct Row {
    const char* name;
    std::vector<BiosOffer> offers;
    BiosAgreement want;
  };
  const Row rows[] = {
      {"same dump", {dump(k1001), dump(k1001)}, {1, k1001, -1, -1}},
      {"different dumps, one lacks OpenBIOS", {dump(k1001), dump(k5501, 0)}, {2, 0, 0, 1}},
      {"different dumps, all have OpenBIOS", {dump(k1001), dump(k5501)}, {0, 0, -1, -1}},
      {"same dump, one prefers OpenBIOS", {dump(k1001), dump(k1001, 1, 1)}, {0, 0, -1, -1}},
      {"same dump, prefers but one insists", {dump(k1001, 1, 0, 1), dump(k1001, 1, 1)}, {1, k1001, -1, -1}},
      {"same dump, prefers but not all have OpenBIOS", {dump(k1001, 0), dump(k1001, 1, 1)}, {1, k1001, -1, -1}},
      {"no usable dump, all have OpenBIOS", {dump(k1001), BiosOffer{1, 1, 0, 0, 0, 0}}, {0, 0, -1, -1}},
      {"no usable dump, one lacks OpenBIOS", {dump(k1001, 0), BiosOffer{1, 1, 1, 0, 0, 0}}, {2, 0, 1, -1}},
      {"empty seat", {BiosOffer{}, dump(k1001, 0)}, {2, 0, 0, -1}},
  };
  for (const Row& r : rows) {
    BiosAgreement a{9, 9, 9, 9};
    ASSERT_EQ(netplay_bios_agreement(&a, r.offers.data(), int(r.offers.size())), &a);
    EXPECT_EQ(a.status, r.want.status) << r.name;
    EXPECT_EQ(a.crc, r.want.crc) << r.name;
    EXPECT_EQ(a.first, r.want.first) << r.name;
    EXPECT_EQ(a.second, r.want.second) << r.name;
  }
  BiosAgreement a{9, 9, 9, 9};
  netplay_bios_agreement(&a, nullptr, 2);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.first, -1);
}

TEST(NetplayBios, MismatchTextAndNames) {
  BiosOffer offers[] = {dump(k1001), dump(kOther, 0)};
  BiosAgreement a;
  netplay_bios_agreement(&a, offers, 2);
  char text[256];
  netplay_bios_mismatch_text(&a, offers, 2, text, sizeof text);
  EXPECT_STREQ(text,
               "Players use different BIOS images (SCPH-1001 and BIOS 0badf00d), and not everyone has OpenBIOS. Use "
               "the same BIOS dump.");
  a.second = -1;
  netplay_bios_mismatch_text(&a, offers, 2, text, sizeof text);
  EXPECT_STREQ(text,
               "A player has no usable BIOS dump for this game (or an older build), and not everyone has OpenBIOS.");
  a.status = 1;
  netplay_bios_mismatch_text(&a, offers, 2, text, sizeof text);
  EXPECT_STREQ(text, "");

  char name[32];
  const std::pair<uint32_t, const char*> names[] = {{0x37157331u, "SCPH-1001"}, {0xFF3EEB8Cu, "SCPH-5500"},
                                                    {0x8D8CB7E4u, "SCPH-5501"}, {0xD786F0B9u, "SCPH-5552"},
                                                    {0x1u, "BIOS 00000001"}};
  for (const auto& [crc, want] : names) {
    psx_netplay_bios_name(crc, name, sizeof name);
    EXPECT_STREQ(name, want);
  }
  psx_netplay_format_crc(0xABC, name, sizeof name);
  EXPECT_STREQ(name, "00000abc");
  psx_netplay_format_crc(0, name, sizeof name);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(psx_netplay_bios_kind_name(0), "openbios");
  EXPECT_STREQ(psx_netplay_bios_kind_name(1), "scph1001");
  EXPECT_STREQ(psx_netplay_bios_kind_name(2), "");
}

TEST(NetplayBios, ParseCrc) {
  const std::pair<const char*, uint32_t> rows[] = {
      {" 37157331\r\n", 0x37157331u}, {"\t\tff3eeb8C \t", 0xFF3EEB8Cu}, {"371573310", 0},
      {"3715733", 0},                 {"3715733g", 0},                  {"37157331 x", 0},
      {"", 0},                        {"\n37157331", 0},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(psx_netplay_parse_crc(text), want) << "\"" << text << "\"";
  EXPECT_EQ(psx_netplay_parse_crc(nullptr), 0u);
}

TEST(NetplayTexts, MatchEnd) {
  EXPECT_STREQ(netplay_match_end_text("netplay_admit_stall"),
               "The match ended: the players' games stopped running in step.");
  EXPECT_STREQ(netplay_match_end_text("netplay_load_failed"),
               "The match ended: a player could not load the shared save state.");
  EXPECT_EQ(netplay_match_end_text("sdl_window_close"), nullptr);
  EXPECT_EQ(netplay_match_end_text(nullptr), nullptr);
}

std::string start_text(int code, int present, const char* bind, const char* peer, int stage, int err,
                       const char* sys) {
  char buf[192];
  netplay_start_error_text(code, present, bind, peer, stage, err, sys, buf, sizeof buf);
  return buf;
}

TEST(NetplayTexts, StartErrors) {
  struct Row {
    int code, present;
    const char* bind;
    int stage, err;
    const char* sys;
    const char* want;
  } rows[] = {
      {-3, 0, "0.0.0.0:7777", 1, 10048, "", "This build has no netplay: it was built without the netplay library."},
      {-3, 1, "0.0.0.0:7777", 1, 10048, "",
       "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 10048). Another program or the operating "
       "system holds that port. Choose another port and start again."},
      {-3, 1, ":7777", 1, 98, "", "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 98). Another "
                                  "program or the operating system holds that port. Choose another port and start "
                                  "again."},
      {-3, 1, "1.2.3.4:80", 1, 13, "",
       "Netplay could not open UDP port 80 on 1.2.3.4 (system error 13). The operating system does not allow this "
       "port. Choose another port and start again."},
      {-3, 1, "1.2.3.4:80", 1, 99, "",
       "Netplay could not listen on 1.2.3.4 (system error 99). That address is not one of this computer's "
       "addresses. Check the listen address and start again."},
      {-3, 1, "1.2.3.4:80", 1, 5, "I/O error",
       "Netplay could not open UDP port 80 on 1.2.3.4 (system error 5: I/O error)."},
      {-3, 1, "1.2.3.4:80", 1, 5, "bad\ttext", "Netplay could not open UDP port 80 on 1.2.3.4 (system error 5)."},
      {-3, 1, "nocolon", 1, 5, "", "Netplay could not open UDP port  on  (system error 5)."},
      {-3, 1, "x", 3, 24, "Too many open files", "Netplay could not open a network socket (system error 24: Too many "
                                                 "open files)."},
      {-3, 1, "nocolon", 2, 0, "", "Netplay could not start: \"nocolon\" is not an address and a port to listen on."},
      {-3, 1, "x", 4, 0, "", "Netplay could not start: the other player's address \"peer:1\" could not be used."},
      {-3, 1, "0.0.0.0:7777", 9, 0, "", "Netplay could not start its connection on 0.0.0.0:7777."},
      {-4, 1, "x", 0, 0, "", "Netplay could not start the online connection."},
      {-7, 1, "x", 0, 0, "", "Netplay could not start (code -7)."},
  };
  for (const Row& r : rows) EXPECT_EQ(start_text(r.code, r.present, r.bind, "peer:1", r.stage, r.err, r.sys), r.want);
  // A host part of 64 characters is not split off; a long system text drops out.
  std::string long_bind = std::string(64, 'h') + ":1";
  EXPECT_EQ(start_text(-3, 1, long_bind.c_str(), "", 1, 5, ""),
            "Netplay could not open UDP port  on  (system error 5).");
  EXPECT_EQ(start_text(-3, 1, ":1", "", 3, 5, std::string(81, 'e').c_str()),
            "Netplay could not open a network socket (system error 5).");
  EXPECT_EQ(start_text(-3, 1, nullptr, nullptr, 4, 0, nullptr),
            "Netplay could not start: the other player's address \"\" could not be used.");
  char small[8] = "keep";
  netplay_start_error_text(-4, 1, "", "", 0, 0, "", small, 0);
  EXPECT_STREQ(small, "keep");
  netplay_start_error_text(-4, 1, "", "", 0, 0, "", small, sizeof small);
  EXPECT_STREQ(small, "Netplay");
}

TEST(NetplayRules, ErrorClassHeldForAndRole) {
  const std::pair<int, int> classes[] = {{48, 1}, {98, 1}, {10048, 1}, {13, 2}, {10013, 2}, {49, 3},
                                         {99, 3}, {10049, 3}, {0, 0},  {111, 0}};
  for (const auto& [err, want] : classes) EXPECT_EQ(psx_net_error_class(err), want) << err;

  EXPECT_EQ(psx_held_for_ms(0, 100000, 3000), 0);
  EXPECT_EQ(psx_held_for_ms(1000, 3999, 3000), 0);
  EXPECT_EQ(psx_held_for_ms(1000, 4000, 3000), 1);

  struct Role {
    int mode, p, q, r, s, t, u, want;
  } roles[] = {
      {0, 1, 0, 0, 0, 0, 1, 2},  {2, 1, 0, 0, 0, 0, 1, -1}, {0, 1, 0, 0, 0, 0, 0, -1}, {2, 0, 0, 0, 0, 0, 1, 0},
      {0, 0, 1, 0, 0, 0, 1, 0},  {0, 0, 0, 1, 0, 1, 1, 0},  {0, 0, 0, 0, 1, 0, 1, -1}, {1, 0, 0, 0, 0, 0, 1, 1},
      {1, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 0, 1, 0},
  };
  for (const Role& r : roles)
    EXPECT_EQ(psx_netplay_role_decision(r.mode, r.p, r.q, r.r, r.s, r.t, r.u), r.want)
        << r.mode << r.p << r.q << r.r << r.s << r.t << r.u;
}

TEST(NetplayRules, SlotCheck) {
  struct Row {
    const char* name;
    std::vector<int32_t> ids;
    int explicit_ids, slots, offset;
    std::vector<int32_t> seats;
    int answer, code;
    std::vector<int32_t> mapped;
  };
  const Row rows[] = {
      {"implicit with offset", {}, 0, 3, 1, {0, 1}, 0, 0, {1, 2}},
      {"implicit without offset", {}, 0, 3, 0, {2, 1}, 0, 0, {2, 1}},
      {"slot 0 is never a seat's", {}, 0, 3, 0, {0, 1}, -1, 2, {}},
      {"4 slots, 2 seats", {}, 0, 4, 1, {0, 1}, -1, 4, {1, 2}},
      {"beyond the slots", {}, 0, 3, 1, {0, 2}, -1, 2, {1}},
      {"negative seat", {}, 0, 3, 1, {-1, 0}, -1, 2, {}},
      {"same seat twice", {}, 0, 3, 1, {0, 0}, -1, 3, {1}},
      {"overflowing seat", {}, 0, 3, 1, {0x7FFFFFFF, 0}, -1, 2, {}},
      {"explicit ids", {7, 20, 10}, 1, 3, 0, {10, 20}, 0, 0, {2, 1}},
      {"explicit id not found", {7, 20, 10}, 1, 3, 0, {7, 20}, -1, 2, {}},
      {"explicit without ids", {}, 1, 3, 0, {0, 1}, -1, 1, {}},
      {"explicit, second seat not found", {0, 5, 5}, 1, 3, 0, {5, 6}, -1, 2, {1}},
      {"one slot", {}, 0, 1, 1, {0}, -1, 1, {}},
      {"33 slots", {}, 0, 33, 1, {0}, -1, 1, {}},
      {"nine seats", {}, 0, 10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1, 1, {}},
  };
  for (const Row& r : rows) {
    int32_t out[9] = {-9, -9, -9, -9, -9, -9, -9, -9, -9};
    int code = -9;
    int answer = psx_netplay_slot_check(r.ids.empty() ? nullptr : r.ids.data(), r.explicit_ids, r.slots, r.offset,
                                        r.seats.data(), int(r.seats.size()), out, &code);
    EXPECT_EQ(answer, r.answer) << r.name;
    EXPECT_EQ(code, r.code) << r.name;
    for (size_t i = 0; i < r.mapped.size(); i++) EXPECT_EQ(out[i], r.mapped[i]) << r.name << " seat " << i;
  }
  int code = 0;
  EXPECT_EQ(psx_netplay_slot_check(nullptr, 0, 3, 1, nullptr, 2, nullptr, &code), -1);
  EXPECT_EQ(code, 1);
  const std::pair<int, const char*> names[] = {{0, "ok"},
                                               {1, "bad arguments"},
                                               {2, "a connected seat holds no session slot"},
                                               {3, "two connections for one seat"},
                                               {4, "a session slot has no connection"},
                                               {5, "unknown"}};
  for (const auto& [c, want] : names) EXPECT_STREQ(psx_netplay_slot_error_name(c), want);
}

}  // namespace
