// The netplay front end's rules that stand without a library: BIOS
// agreement, texts for match ends and failed starts, error classes, the
// held-for test, the role decision and the seat-to-slot check.
#include "netplay/netplay_rules.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct KnownBios {
  const char* name;
  uint32_t crc;
};
constexpr KnownBios kKnownBios[] = {
    {"SCPH-1001", 0x37157331u}, {"SCPH-5500", 0xFF3EEB8Cu}, {"SCPH-5501", 0x8D8CB7E4u}, {"SCPH-5552", 0xD786F0B9u}};

struct MatchEndText {
  const char* key;
  const char* text;
};
constexpr MatchEndText kMatchEnd[] = {
    {"netplay_boot_mismatch",
     "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
    {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
    {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
    {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
    {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
    {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool printable_ascii(const char* s) {
  for (; *s != '\0'; s++)
    if (uint8_t(*s) < 0x20 || uint8_t(*s) > 0x7E) return false;
  return true;
}

}  // namespace

BiosAgreement* netplay_bios_agreement(BiosAgreement* out, const BiosOffer* offers, int count) {
  if (out == nullptr) return nullptr;
  *out = BiosAgreement{0, 0, -1, -1};
  if (offers == nullptr || count <= 0) return out;
  bool agreeing = true, all_openbios = true, some_prefers = false, some_insists = false;
  int reference = -1;
  for (int i = 0; i < count; i++) {
    const BiosOffer& o = offers[i];
    if (o.present) {
      if (!o.openbios_available) all_openbios = false;
      if (o.prefers_openbios) some_prefers = true;
      if (o.insists_on_dump && o.dump_usable && !o.prefers_openbios) some_insists = true;
    }
    bool usable = o.present && o.dump_usable && o.dump_crc != 0;
    if (!usable) {
      if (agreeing) {
        out->first = i;
        agreeing = false;
      }
    } else if (reference < 0) {
      reference = i;
    } else if (agreeing && o.dump_crc != offers[reference].dump_crc) {
      out->second = i;
      out->first = reference;
      agreeing = false;
    }
  }
  if (agreeing) {
    // Everyone could boot the same dump; OpenBIOS only when asked for and
    // nobody insists on the dump.  With no usable player at all nothing is
    // agreeing, so reference is valid here.
    if (!(!some_insists && some_prefers && all_openbios)) {
      out->status = 1;
      out->crc = offers[reference].dump_crc;
    }
    out->first = out->second = -1;
  } else if (all_openbios) {
    out->first = out->second = -1;
  } else {
    out->status = 2;
  }
  return out;
}

void netplay_bios_mismatch_text(const BiosAgreement* result, const BiosOffer* offers, int count, char* buf,
                                size_t size) {
  if (buf == nullptr || size == 0) return;
  buf[0] = '\0';
  if (result == nullptr || result->status != 2) return;
  if (offers != nullptr && result->first >= 0 && result->first < count && result->second >= 0 &&
      result->second < count) {
    char a[32], b[32];
    psx_netplay_bios_name(offers[result->first].dump_crc, a, sizeof a);
    psx_netplay_bios_name(offers[result->second].dump_crc, b, sizeof b);
    std::snprintf(buf, size,
                  "Players use different BIOS images (%s and %s), and not everyone has OpenBIOS. Use the same BIOS "
                  "dump.",
                  a, b);
  } else {
    std::snprintf(buf, size,
                  "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                  "OpenBIOS.");
  }
}

void psx_netplay_bios_name(uint32_t crc, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return;
  for (const KnownBios& k : kKnownBios)
    if (k.crc == crc) {
      std::snprintf(buf, size, "%s", k.name);
      return;
    }
  std::snprintf(buf, size, "BIOS %08x", crc);
}

void psx_netplay_format_crc(uint32_t crc, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return;
  if (crc == 0) buf[0] = '\0';
  else std::snprintf(buf, size, "%08x", crc);
}

uint32_t psx_netplay_parse_crc(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  uint32_t v = 0;
  for (int i = 0; i < 8; i++) {
    int d = hex_value(p[i]);
    if (d < 0) return 0;
    v = v << 4 | uint32_t(d);
  }
  for (p += 8; *p != '\0'; p++)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return 0;
  return v;
}

const char* psx_netplay_bios_kind_name(int kind) {
  if (kind == 0) return "openbios";
  if (kind == 1) return "scph1001";
  return "";
}

const char* netplay_match_end_text(const char* key) {
  if (key == nullptr) return nullptr;
  for (const MatchEndText& m : kMatchEnd)
    if (std::strcmp(m.key, key) == 0) return m.text;
  return nullptr;
}

void netplay_start_error_text(int code, int library_present, const char* bind, const char* peer, int stage,
                              int sys_error, const char* sys_text, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return;
  buf[0] = '\0';
  if (bind == nullptr) bind = "";
  if (peer == nullptr) peer = "";
  std::string host, port;
  const char* colon = std::strrchr(bind, ':');
  if (colon != nullptr && size_t(colon - bind) <= 63) {
    host.assign(bind, colon);
    if (host.empty()) host = "0.0.0.0";
    port = colon + 1;
  }
  char sys[112];
  if (sys_text != nullptr && sys_text[0] != '\0' && std::strlen(sys_text) <= 80 && printable_ascii(sys_text))
    std::snprintf(sys, sizeof sys, "(system error %d: %s)", sys_error, sys_text);
  else
    std::snprintf(sys, sizeof sys, "(system error %d)", sys_error);
  const char* h = host.c_str();
  const char* pt = port.c_str();
  if (!library_present) {
    std::snprintf(buf, size, "This build has no netplay: it was built without the netplay library.");
  } else if (code == -3) {
    if (stage == 1 && psx_net_error_class(sys_error) == 1)
      std::snprintf(buf, size,
                    "Netplay could not open UDP port %.5s on %.15s (system error %d). Another program or the "
                    "operating system holds that port. Choose another port and start again.",
                    pt, h, sys_error);
    else if (stage == 1 && psx_net_error_class(sys_error) == 2)
      std::snprintf(buf, size,
                    "Netplay could not open UDP port %.5s on %.15s (system error %d). The operating system does not "
                    "allow this port. Choose another port and start again.",
                    pt, h, sys_error);
    else if (stage == 1 && psx_net_error_class(sys_error) == 3)
      std::snprintf(buf, size,
                    "Netplay could not listen on %.15s (system error %d). That address is not one of this "
                    "computer's addresses. Check the listen address and start again.",
                    h, sys_error);
    else if (stage == 1)
      std::snprintf(buf, size, "Netplay could not open UDP port %.5s on %.15s %s.", pt, h, sys);
    else if (stage == 3)
      std::snprintf(buf, size, "Netplay could not open a network socket %s.", sys);
    else if (stage == 2)
      std::snprintf(buf, size, "Netplay could not start: \"%.60s\" is not an address and a port to listen on.", bind);
    else if (stage == 4)
      std::snprintf(buf, size, "Netplay could not start: the other player's address \"%.60s\" could not be used.",
                    peer);
    else
      std::snprintf(buf, size, "Netplay could not start its connection on %.60s.", bind);
  } else if (code == -4) {
    std::snprintf(buf, size, "Netplay could not start the online connection.");
  } else {
    std::snprintf(buf, size, "Netplay could not start (code %d).", code);
  }
}

int psx_net_error_class(int e) {
  if (e == 48 || e == 98 || e == 10048) return 1;
  if (e == 13 || e == 10013) return 2;
  if (e == 49 || e == 99 || e == 10049) return 3;
  return 0;
}

int psx_held_for_ms(uint64_t since, uint64_t now, uint64_t limit) { return since != 0 && now - since >= limit; }

int psx_netplay_role_decision(int mode, int p, int q, int r, int s, int t, int u) {
  if (p != 0) return (mode == 2 || u == 0) ? -1 : 2;
  if (mode == 2 || q != 0) return 0;
  if (r != 0 || s != 0) return t != 0 ? 0 : -1;
  return (mode == 1 && u != 0) ? 1 : 0;
}

const char* psx_netplay_slot_error_name(int code) {
  switch (code) {
    case 0: return "ok";
    case 1: return "bad arguments";
    case 2: return "a connected seat holds no session slot";
    case 3: return "two connections for one seat";
    case 4: return "a session slot has no connection";
    default: return "unknown";
  }
}

int psx_netplay_slot_check(const int32_t* slot_ids, int explicit_ids, int slot_count, int offset,
                           const int32_t* seats, int seat_count, int32_t* seat_to_slot, int* code) {
  int local_code = 0;
  int* c = code != nullptr ? code : &local_code;
  auto fail = [&](int why) {
    *c = why;
    return -1;
  };
  if (slot_count < 2 || slot_count > 32 || seat_count <= 0 || seat_count > 8 || seats == nullptr ||
      seat_to_slot == nullptr || (explicit_ids && slot_ids == nullptr))
    return fail(1);
  bool taken[32] = {};
  for (int i = 0; i < seat_count; i++) {
    int32_t v = seats[i];
    if (v < 0) return fail(2);
    for (int k = 0; k < i; k++)
      if (seats[k] == v) return fail(3);
    int64_t slot = -1;
    if (explicit_ids) {
      for (int j = 1; j < slot_count && slot < 0; j++)
        if (slot_ids[j] == v) slot = j;
      if (slot < 0) return fail(2);
    } else {
      slot = int64_t(v) + (offset ? 1 : 0);
      if (slot == 0 || slot >= slot_count) return fail(2);
    }
    if (taken[slot]) return fail(3);
    taken[slot] = true;
    seat_to_slot[i] = int32_t(slot);
  }
  for (int j = 1; j < slot_count; j++)
    if (!taken[j]) return fail(4);
  *c = 0;
  return 0;
}
