// GTE register file: the unpacking into the working set and the canonical
// store, the four COP2 transfer accessors with their side effects, and the
// normalisation run before every accessor write and after a state load.
#include <bit>
#include <cstring>

#include "core/guest_context.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/gte_internal.h"
#include "devices/pgxp.h"

namespace {

inline uint32_t sext16(uint32_t v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }
inline uint32_t zext16(uint32_t v) { return v & 0xFFFF; }
inline uint32_t pack16(int16_t lo, int16_t hi) { return uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16; }

// IRGB/ORGB from three IR values: 5 bits each, negative reads as 0.
inline uint32_t orgb_component(int32_t ir) { return ir <= 0 ? 0 : uint32_t(ir >> 7 > 31 ? 31 : ir >> 7); }
inline uint32_t orgb_of(int32_t ir1, int32_t ir2, int32_t ir3) {
  return orgb_component(ir1) | orgb_component(ir2) << 5 | orgb_component(ir3) << 10;
}

// Leading bits equal to bit 31; 32 for 0 and 0xFFFFFFFF.
inline uint32_t lzcr_of(uint32_t lzcs) {
  uint32_t x = (lzcs & 0x80000000u) != 0 ? ~lzcs : lzcs;
  return x == 0 ? 32 : uint32_t(__builtin_clz(x));
}

// Matrices hold nine i16 elements in five words; on a little-endian host
// the words are the elements in order (the high half of the fifth word is
// the sign extension of the ninth), so unpacking is a plain copy.
static_assert(std::endian::native == std::endian::little);
inline void unpack_matrix(int16_t m[3][3], const uint32_t* c) { std::memcpy(&m[0][0], c, 9 * sizeof(int16_t)); }

inline void pack_matrix(const int16_t m[3][3], uint32_t* c) {
  std::memcpy(c, &m[0][0], 8 * sizeof(int16_t));
  c[4] = uint32_t(int32_t(m[2][2]));
}

inline void note_sxy_write(uint32_t n, uint32_t value) {
  if (!psx_gte_native_suspended()) psx_pgxp_gte_data_written(n, value);
}

}  // namespace

void gte_load_work(GteWork& w, const GuestCpuContext* ctx) {
  const uint32_t* d = ctx->gte_data;
  const uint32_t* c = ctx->gte_ctrl;
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&w.v[i][0], &d[2 * i], 4);  // X low half, Y high half
    w.v[i][2] = int16_t(d[2 * i + 1]);
  }
  std::memcpy(w.rgbc, &d[6], 4);
  w.otz = uint16_t(d[7]);
  for (int i = 0; i < 4; ++i) w.ir[i] = int16_t(d[8 + i]);
  for (int i = 0; i < 3; ++i) {  // SXYP is SXY2
    w.sx[i] = int16_t(d[12 + i]);
    w.sy[i] = int16_t(d[12 + i] >> 16);
  }
  for (int i = 0; i < 4; ++i) w.sz[i] = uint16_t(d[16 + i]);
  for (int i = 0; i < 3; ++i) w.rgb[i] = d[20 + i];
  w.res1 = d[23];
  for (int i = 0; i < 4; ++i) w.mac[i] = int32_t(d[24 + i]);
  w.lzcs = d[30];

  unpack_matrix(w.rt, &c[0]);
  unpack_matrix(w.light, &c[8]);
  unpack_matrix(w.color, &c[16]);
  for (int i = 0; i < 3; ++i) {
    w.tr[i] = int32_t(c[5 + i]);
    w.bk[i] = int32_t(c[13 + i]);
    w.fc[i] = int32_t(c[21 + i]);
  }
  w.ofx = int32_t(c[24]);
  w.ofy = int32_t(c[25]);
  w.h = uint16_t(c[26]);
  w.dqa = int16_t(c[27]);
  w.dqb = int32_t(c[28]);
  w.zsf3 = int16_t(c[29]);
  w.zsf4 = int16_t(c[30]);
  w.flag = c[31] & kGteFlagWritable;
  w.ra = ctx->gpr[31];
}

void gte_store_work(const GteWork& w, GuestCpuContext* ctx) {
  uint32_t* d = ctx->gte_data;
  uint32_t* c = ctx->gte_ctrl;
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&d[2 * i], &w.v[i][0], 4);
    d[2 * i + 1] = uint32_t(int32_t(w.v[i][2]));
  }
  std::memcpy(&d[6], w.rgbc, 4);
  d[7] = w.otz;
  for (int i = 0; i < 4; ++i) d[8 + i] = uint32_t(int32_t(w.ir[i]));
  for (int i = 0; i < 3; ++i) d[12 + i] = pack16(w.sx[i], w.sy[i]);
  d[15] = d[14];
  for (int i = 0; i < 4; ++i) d[16 + i] = w.sz[i];
  for (int i = 0; i < 3; ++i) d[20 + i] = w.rgb[i];
  d[23] = w.res1;
  for (int i = 0; i < 4; ++i) d[24 + i] = uint32_t(w.mac[i]);
  d[28] = d[29] = orgb_of(w.ir[1], w.ir[2], w.ir[3]);
  d[30] = w.lzcs;
  d[31] = lzcr_of(w.lzcs);

  pack_matrix(w.rt, &c[0]);
  pack_matrix(w.light, &c[8]);
  pack_matrix(w.color, &c[16]);
  for (int i = 0; i < 3; ++i) {
    c[5 + i] = uint32_t(w.tr[i]);
    c[13 + i] = uint32_t(w.bk[i]);
    c[21 + i] = uint32_t(w.fc[i]);
  }
  c[24] = uint32_t(w.ofx);
  c[25] = uint32_t(w.ofy);
  c[26] = uint32_t(int32_t(int16_t(w.h)));  // stored and read sign-extended, used unsigned
  c[27] = uint32_t(int32_t(w.dqa));
  c[28] = uint32_t(w.dqb);
  c[29] = uint32_t(int32_t(w.zsf3));
  c[30] = uint32_t(int32_t(w.zsf4));
  c[31] = w.flag;
}

void psx_gte_normalize_registers(GuestCpuContext* ctx) {
  uint32_t flag = ctx->gte_ctrl[31];
  GteWork w;
  gte_load_work(w, ctx);
  gte_store_work(w, ctx);
  ctx->gte_ctrl[31] = flag;
}

uint32_t psx_gte_read_data(const GuestCpuContext* ctx, uint32_t n) {
  n &= 0xFF;
  if (n >= 32) return 0;
  const uint32_t* d = ctx->gte_data;
  switch (n) {
    case 1: case 3: case 5:
    case 8: case 9: case 10: case 11:
      return sext16(d[n]);
    case 7:
    case 16: case 17: case 18: case 19:
      return zext16(d[n]);
    case 15:
      return d[14];
    case 28: case 29:
      return orgb_of(int16_t(d[9]), int16_t(d[10]), int16_t(d[11]));
    case 31:
      return lzcr_of(d[30]);
    default:
      return d[n];
  }
}

void psx_gte_write_data(GuestCpuContext* ctx, uint32_t n, uint32_t value) {
  n &= 0xFF;
  if (n >= 32) return;
  psx_gte_normalize_registers(ctx);
  uint32_t* d = ctx->gte_data;
  switch (n) {
    case 1: case 3: case 5: case 8:
      d[n] = sext16(value);
      break;
    case 7:
    case 16: case 17: case 18: case 19:
      d[n] = zext16(value);
      break;
    case 9: case 10: case 11:
      d[n] = sext16(value);
      d[28] = d[29] = orgb_of(int16_t(d[9]), int16_t(d[10]), int16_t(d[11]));
      break;
    case 12: case 13:
      d[n] = value;
      note_sxy_write(n, value);
      break;
    case 14:
      d[14] = d[15] = value;
      note_sxy_write(n, value);
      break;
    case 15:
      d[12] = d[13];
      d[13] = d[14];
      d[14] = d[15] = value;
      note_sxy_write(n, value);
      break;
    case 28:
      d[9] = (value & 0x1F) << 7;
      d[10] = ((value >> 5) & 0x1F) << 7;
      d[11] = ((value >> 10) & 0x1F) << 7;
      d[28] = d[29] = value & 0x7FFF;
      break;
    case 29: case 31:
      break;  // read-only: normalisation already derived them
    case 30:
      d[30] = value;
      d[31] = lzcr_of(value);
      break;
    default:
      d[n] = value;
      break;
  }
}

uint32_t psx_gte_read_control(const GuestCpuContext* ctx, uint32_t n) {
  n &= 0xFF;
  if (n >= 32) return 0;
  uint32_t v = ctx->gte_ctrl[n];
  return (kGteCtrlSignExtendMask >> n & 1) != 0 ? sext16(v) : v;
}

void psx_gte_write_control(GuestCpuContext* ctx, uint32_t n, uint32_t value) {
  n &= 0xFF;
  if (n >= 32) return;
  psx_gte_normalize_registers(ctx);
  uint32_t* c = ctx->gte_ctrl;
  if ((kGteCtrlSignExtendMask >> n & 1) != 0) {
    c[n] = sext16(value);
  } else if (n == 31) {
    c[31] = (value & kGteFlagWritable) | ((value & kGteFlagErrorMask) != 0 ? kGteFlagError : 0);
  } else {
    c[n] = value;
  }
}

void psx_gte_reload_after_state_load(GuestCpuContext* ctx) {
  psx_gte_normalize_registers(ctx);
  psx_pgxp_bump_generation();
  psx_gte_request_generation_bump();
}
