// Save-state chunk tag 13 (layout in sio_state.h).  One field list, walked
// by the writer (which also counts) and by the reader, so the two cannot
// drift apart.
#include "devices/sio_state.h"

#include <cstring>
#include <type_traits>

#include "devices/memcard.h"
#include "devices/pad.h"
#include "devices/sio.h"

namespace {

// ---- Writer over SioStateCursor ----
struct Writer {
  SioStateCursor* c;
  template <class T>
  void field(const T& v) {
    static_assert(std::is_integral_v<T>);
    put(&v, sizeof v);
  }
  void bytes(const uint8_t* p, size_t n) { put(p, n); }
  void pending(const uint8_t& v) { field(int16_t(int8_t(v))); }
  void put(const void* p, size_t n) {
    c->count += n;
    if (c->pos == nullptr || c->full) return;
    if (size_t(c->end - c->pos) < n) {
      c->full = true;  // stops at the first field that does not fit
      return;
    }
    std::memcpy(c->pos, p, n);  // host is little-endian
    c->pos += n;
  }
};

// ---- Reader over a payload whose size was checked ----
struct Reader {
  const uint8_t* pos;
  const uint8_t* end;
  template <class T>
  void field(T& v) {
    static_assert(std::is_integral_v<T>);
    get(&v, sizeof v);
  }
  void bytes(uint8_t* p, size_t n) { get(p, n); }
  void pending(uint8_t& v) {
    int16_t w = 0;
    if (get(&w, sizeof w)) v = uint8_t(w);
  }
  bool get(void* p, size_t n) {
    if (size_t(end - pos) < n) {
      pos = end;  // an older, shorter payload ends here
      return false;
    }
    std::memcpy(p, pos, n);
    pos += n;
    return true;
  }
};

template <class Io, class Ctx>
void io_card_context(Io& io, Ctx& k) {
  io.field(k.state);
  io.field(k.command);
  io.field(k.sector);
  io.field(k.msb);
  io.field(k.lsb);
  io.bytes(k.data, sizeof k.data);
  io.field(k.data_index);
  io.field(k.checksum);
  io.field(k.flag);
}

// Each section is one template walked with const blocks by the writer and
// mutable blocks by the reader.
template <class Io, class S>
void io_header(Io& io, S& s) {
  io.field(s.tx_byte);
  io.field(s.rx_byte);
  io.field(s.status);
  io.field(s.mode);
  io.field(s.ctrl);
  io.field(s.baud);
}

template <class Io, class S, class P>
void io_pad(Io& io, S& s, P& p) {
  io.field(p.type[0]);
  io.field(p.type[1]);
  io.field(p.connected);
  io.field(p.state);
  io.field(s.port);
  io.bytes(p.reply, 8);
  io.field(p.reply_len);
  io.field(p.reply_index);
  io.field(p.command);
  io.field(p.config_mode[0]);
  io.field(p.config_mode[1]);
  io.pending(p.pending_type[0]);
  io.pending(p.pending_type[1]);
}

template <class Io, class S, class C>
void io_card(Io& io, S& s, C& card) {
  io.field(card.live.state);
  io.field(card.slot);
  io.field(card.live.command);
  io.field(card.live.sector);
  io.field(card.live.msb);
  io.field(card.live.lsb);
  io.bytes(card.live.data, sizeof card.live.data);
  io.field(card.live.data_index);
  io.field(card.live.checksum);
  io.field(card.live.flag);
  io_card_context(io, card.saved[0]);
  io_card_context(io, card.saved[1]);
  io.field(s.device);
}

template <class Io, class S>
void io_timing(Io& io, S& s) {
  io.field(s.timing_active);
  io.field(s.shift_active);
  io.field(s.shift_byte);
  io.field(s.shift_remaining);
  io.field(s.tx_buffered);
  io.field(s.buffered_byte);
  io.field(s.shift_ack_irq);
  io.field(s.buffered_ack_irq);
  io.field(s.ack_active);
  io.field(s.ack_remaining);
  io.field(s.ack_irq_enabled);
  io.field(s.bus_owner);
  io.field(s.bus_byte_index);
  io.field(s.ack_pending);
  io.field(s.ack_countdown);
  io.field(s.ack_visible_reads);
}

template <class Io, class S, class P>
void io_tail(Io& io, S& s, P& p) {
  io.field(s.arm_source);
  io.field(s.arm_port);
  io.field(s.arm_delay);
  io.field(s.arm_card_state);
  io.field(s.arm_byte_seq);
  io.bytes(p.rumble_map[0], 6);
  io.bytes(p.rumble_map[1], 6);
  for (int i = 0; i < 2; i++) io.field(p.motor_small[i]);
  for (int i = 0; i < 2; i++) io.field(p.motor_large[i]);
  for (int i = 0; i < 2; i++) io.field(p.jog_position[i]);
  for (int i = 0; i < 2; i++) io.field(p.jog_force[i]);
  for (int i = 0; i < 2; i++) io.field(p.mode_lock[i]);
  for (int i = 0; i < 2; i++) io.field(p.analog_kind[i]);
}

constexpr uint32_t kSectionEnds[5] = {10, 38, 475, 533, 565};
constexpr size_t kOlderSizes[3] = {561, 557, 541};

}  // namespace

// Writer entry points (const views of the live blocks).
void sio_state_io_pad(SioStateCursor* c) {
  Writer w{c};
  io_pad(w, static_cast<const SioState&>(g_sio), static_cast<const PadPortState&>(g_pad));
}

void sio_state_io_card_context(SioStateCursor* c, uint32_t slot) {
  Writer w{c};
  io_card_context(w, static_cast<const CardProtocolContext&>(g_card.saved[slot & 1]));
}

void sio_state_io_card(SioStateCursor* c) {
  Writer w{c};
  io_card(w, static_cast<const SioState&>(g_sio), static_cast<const CardProtocolState&>(g_card));
}

void sio_state_io_timing(SioStateCursor* c) {
  Writer w{c};
  io_timing(w, static_cast<const SioState&>(g_sio));
}

void sio_state_io_all(SioStateCursor* c) {
  Writer w{c};
  const SioState& s = g_sio;
  const PadPortState& p = g_pad;
  io_header(w, s);
  sio_state_io_pad(c);
  sio_state_io_card(c);
  sio_state_io_timing(c);
  io_tail(w, s, p);
}

uint32_t psx_sio_state_size() {
  SioStateCursor c{nullptr, nullptr, 0, false};
  sio_state_io_all(&c);
  return uint32_t(c.count);
}

void psx_sio_save_state(uint8_t* buffer) {
  SioStateCursor c{buffer, buffer != nullptr ? buffer + kSioStateBytes : nullptr, 0, false};
  sio_state_io_all(&c);
}

int psx_sio_check_state(const uint8_t* data, size_t size) {
  if (data == nullptr) return 0;
  if (size == kSioStateBytes) return 1;
  for (size_t s : kOlderSizes)
    if (size == s) return 1;
  return 0;
}

int psx_sio_load_state(const uint8_t* data, size_t size) {
  if (psx_sio_check_state(data, size) == 0) return 0;
  Reader r{data, data + size};
  SioState& s = g_sio;
  PadPortState& p = g_pad;
  io_header(r, s);
  io_pad(r, s, p);
  p.active_port = s.port <= 1 ? int32_t(s.port) : -1;
  if (p.reply_len > 8) pad_protocol_idle();
  io_card(r, s, g_card);
  io_timing(r, s);
  io_tail(r, s, p);
  // The byte count continues from the saved arming point.
  s.byte_seq = s.arm_byte_seq;
  if (size == kSioStateBytes) {
    for (int i = 0; i < 2; i++) {
      p.mode_lock[i] = p.mode_lock[i] != 0;
      p.analog_kind[i] = p.analog_kind[i] == kPadJogCon ? kPadJogCon : kPadAnalog;
    }
    return r.pos == data + kSioStateBytes;
  }
  for (int i = 0; i < 2; i++) {
    p.mode_lock[i] = 0;
    p.analog_kind[i] = p.type[i] == kPadJogCon ? kPadJogCon : kPadAnalog;
    if (size <= 557) {
      p.jog_position[i] = 0;
      p.jog_force[i] = 0;
    }
    if (size <= 541) {
      static constexpr uint8_t kOldMap[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
      std::memcpy(p.rumble_map[i], kOldMap, 6);
      p.motor_small[i] = 0;
      p.motor_large[i] = 0;
    }
  }
  return 1;
}

void psx_sio_state_layout(uint32_t out[5]) { std::memcpy(out, kSectionEnds, sizeof kSectionEnds); }
