// CD-ROM sector error detection and correction codes of ECMA-130: the 32-bit
// EDC and the Reed-Solomon product code (P and Q parity) that a Mode 1 sector
// carries after its user data.  CHD images drop the sync and ECC of sectors
// whose ECC is regenerable; the reader rebuilds them here.
//
// Raw sector layout (Mode 1, 2352 bytes):
//   offset  size  meaning
//   0       12    sync: 00, FF x 10, 00
//   12      4     header: minute, second, frame (BCD), mode
//   16      2048  user data
//   2064    4     EDC over bytes 0..2063, least significant byte first
//   2068    8     zero
//   2076    172   P parity (86 columns of 24 byte pairs, RS(26,24))
//   2248    104   Q parity (52 diagonals of 43 byte pairs, RS(45,43))
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t kCdSectorBytes = 2352;
inline constexpr size_t kCdEccPOffset = 2076;
inline constexpr size_t kCdEccQOffset = 2248;
inline constexpr size_t kCdEccPBytes = 172;
inline constexpr size_t kCdEccQBytes = 104;

// The 12 sync bytes at the start of every data sector.
extern const uint8_t kCdSyncPattern[12];

// EDC: CRC over the bytes with the polynomial
// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), least significant bit first,
// register starting at 0 and not inverted.  Stored little-endian after the data.
[[nodiscard]] uint32_t psx_cd_edc(const uint8_t* data, size_t length);

// Writes the P and Q parity of a sector (bytes 2076..2351) computed over
// bytes 12..2075 as they are, header included: the Mode 1 form, which is the
// form CHD images regenerate for every sector whose ECC they dropped.
void psx_cd_ecc_generate(uint8_t sector[kCdSectorBytes]);
