// Decisions and texts of the netplay front end that need no library: how the
// players' BIOS images are reconciled, the match-end and start-failure texts,
// socket error classes, the held-for test of the admit wait, the seat-to-slot
// check and the role decision.
#pragma once
#include <cstddef>
#include <cstdint>

// One player's BIOS situation.
struct BiosOffer {
  int32_t present;              // the seat is taken
  int32_t openbios_available;   // the player can boot OpenBIOS
  int32_t dump_usable;          // the player's dump can boot this game
  int32_t prefers_openbios;     // the player asks for OpenBIOS
  uint32_t dump_crc;            // CRC-32 of the player's dump
  int32_t insists_on_dump;      // the player wants the dump even if all have OpenBIOS
};

// What every player boots.
struct BiosAgreement {
  int32_t status;  // 0 all boot OpenBIOS, 1 all boot the dump with crc, 2 no agreement
  uint32_t crc;    // the agreed dump's CRC (status 1)
  int32_t first;   // players that break the agreement, -1 when none
  int32_t second;
};

BiosAgreement* netplay_bios_agreement(BiosAgreement* out, const BiosOffer* offers, int count);
void netplay_bios_mismatch_text(const BiosAgreement* result, const BiosOffer* offers, int count, char* buf,
                                size_t size);
void psx_netplay_bios_name(uint32_t crc, char* buf, size_t size);
void psx_netplay_format_crc(uint32_t crc, char* buf, size_t size);
[[nodiscard]] uint32_t psx_netplay_parse_crc(const char* text);
[[nodiscard]] const char* psx_netplay_bios_kind_name(int kind);

// The user text for a match-end reason key, or null.
[[nodiscard]] const char* netplay_match_end_text(const char* key);
void netplay_start_error_text(int code, int library_present, const char* bind, const char* peer, int stage,
                              int sys_error, const char* sys_text, char* buf, size_t size);
// 1 address in use, 2 access denied, 3 address not available, else 0.
[[nodiscard]] int psx_net_error_class(int sys_error);
[[nodiscard]] int psx_held_for_ms(uint64_t since, uint64_t now, uint64_t limit);
[[nodiscard]] int psx_netplay_role_decision(int mode, int p, int q, int r, int s, int t, int u);

[[nodiscard]] const char* psx_netplay_slot_error_name(int code);
// Maps seats to session slots 1..slot_count-1; 0 on success, -1 with *code
// (1..4) on failure, seat_to_slot holding the seats mapped so far.
[[nodiscard]] int psx_netplay_slot_check(const int32_t* slot_ids, int explicit_ids, int slot_count, int offset,
                                         const int32_t* seats, int seat_count, int32_t* seat_to_slot, int* code);
