// CRT colour lookup table: 32768 entries of 8-bit RGB that reproduce a
// television screen profile (phosphor primaries, gamma, black lift) on an
// sRGB or Display P3 monitor.  The display pixel fetch builds one table and
// reads it per displayed pixel; an identity table means plain bit
// replication, which the fetch does with shifts instead.
//
// Table layout (98305 bytes):
//   offset        size  meaning
//   3*i           3     R, G, B bytes of 15-bit colour i (red bits 0-4)
//   98304         1     1 for the identity table, else 0
#pragma once
#include <cstdint>

constexpr int kCrtLutEntries = 32768;
constexpr int kCrtLutBytes = kCrtLutEntries * 3 + 1;  // 98305
constexpr int kCrtLutFlagOffset = kCrtLutEntries * 3;

// Screen profiles: 0 "raw", 1 "crt", 2 "composite", 3 "trinitron".
enum CrtProfile : int32_t { kCrtRaw = 0, kCrtCrt = 1, kCrtComposite = 2, kCrtTrinitron = 3 };

struct CrtLutConfig {
  int32_t profile;     // CrtProfile; codes above 3 must not be passed
  double gamma_tweak;  // t; negative = the profile's default
  int32_t wide_gamut;  // 1 = Display P3 target, anything else sRGB
};

// 1 and the code for "raw", "crt", "composite" or "trinitron" (exact,
// case-sensitive); 0 otherwise, leaving *code unchanged.
[[nodiscard]] int psx_crt_profile_parse(const char* name, int32_t* code);
// A new zero-filled table owned by the caller, or null when allocation
// fails.  A null config or profile 0 gives the identity table.
[[nodiscard]] uint8_t* psx_crt_lut_build(const CrtLutConfig* config);
void psx_crt_lut_free(uint8_t* table);
[[nodiscard]] int psx_crt_lut_is_identity(const uint8_t* table);
void psx_crt_lut_lookup(const uint8_t* table, uint16_t colour, uint8_t* r, uint8_t* g, uint8_t* b);
