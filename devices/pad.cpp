// Controller protocol and pad state: the guest-side protocol step and the
// host-side setters and getters.
//
// Sections: helpers; protocol step; host operations.
#include "devices/pad.h"

#include <cstring>
#include <initializer_list>

#include "devices/sio.h"

PadPortState g_pad;

// ============================================================================
// Helpers
// ============================================================================

namespace {

inline bool port_ok(uint32_t port) { return port < 2; }

// Identification byte outside configuration mode.
constexpr uint8_t kPadId[4] = {0x41, 0x73, 0xE3, 0x23};
constexpr uint8_t kConfigId = 0xF3;

void reset_rumble(uint32_t p) {
  std::memset(g_pad.rumble_map[p], 0xFF, 6);
  g_pad.motor_small[p] = 0;
  g_pad.motor_large[p] = 0;
}

// A change of NeGcon-ness takes the port out of configuration mode and
// forgets what the guest configured.
void reset_configuration(uint32_t p) {
  g_pad.config_mode[p] = 0;
  g_pad.mode_lock[p] = 0;
  reset_rumble(p);
}

// The common part of a type change (a host request applied at an idle
// byte, or psx_pad_set_type).
void change_type(uint32_t p, uint8_t t) {
  uint8_t old = g_pad.type[p];
  if (t != old) {
    g_pad.jog_position[p] = 0;
    g_pad.jog_force[p] = 0;
  }
  if ((t == kPadNeGcon) != (old == kPadNeGcon)) reset_configuration(p);
  if (t == kPadAnalog || t == kPadJogCon) g_pad.analog_kind[p] = t;
  g_pad.type[p] = t;
  g_pad.pending_type[p] = kPadNoRequest;
}

void apply_pending(uint32_t p) {
  uint8_t req = g_pad.pending_type[p];
  if (req == kPadNoRequest || g_pad.config_mode[p] != 0) return;
  bool negcon_change = (req == kPadNeGcon) != (g_pad.type[p] == kPadNeGcon);
  if (g_pad.mode_lock[p] != 0 && !negcon_change) return;
  change_type(p, req);
}

bool reply_byte(uint8_t rx, bool ack) {
  g_sio.rx_byte = rx;
  g_sio.status |= kSioStatTxReady | kSioStatRxNotEmpty | kSioStatTxFinished;
  if (ack) g_sio.status |= kSioStatAck;
  return ack;
}

bool end_transfer(uint8_t rx) {
  pad_protocol_idle();
  return reply_byte(rx, false);
}

void set_reply(std::initializer_list<uint8_t> bytes) {
  std::memset(g_pad.reply, 0, sizeof g_pad.reply);
  uint8_t i = 0;
  for (uint8_t b : bytes) g_pad.reply[i++] = b;
  g_pad.reply_len = 8;
}

// JogCon read reply: the dial position relative to centre, sign-extended,
// then the force nibble with the direction of the last movement.
void jogcon_reply(uint32_t p, uint8_t id) {
  int8_t pos = int8_t(uint8_t(g_pad.sticks[p][0] - 0x80));
  uint8_t dir = uint8_t(g_pad.jog_force[p] << 4);
  if (pos > g_pad.jog_position[p]) dir |= 1;
  if (pos < g_pad.jog_position[p]) dir |= 2;
  uint16_t b = g_pad.buttons[p];
  set_reply({id, 0x5A, uint8_t(b), uint8_t(b >> 8), uint8_t(pos), uint8_t(pos < 0 ? 0xFF : 0x00), dir, 0x00});
  g_pad.jog_position[p] = pos;
}

// Reply of the read command 0x42 (also 0x43 outside configuration mode).
void read_reply(uint32_t p, uint8_t id) {
  uint16_t b = g_pad.buttons[p];
  if (g_pad.type[p] == kPadJogCon) {
    jogcon_reply(p, id);
    return;
  }
  const uint8_t* s = g_pad.sticks[p];
  // Sticks go out right X, right Y, left X, left Y although stored left first.
  set_reply({id, 0x5A, uint8_t(b), uint8_t(b >> 8), s[2], s[3], s[0], s[1]});
  if (g_pad.type[p] == kPadDigital && g_pad.config_mode[p] == 0) g_pad.reply_len = 4;
}

// Fixed replies of the configuration commands; false when the command
// ends the transfer.
bool config_reply(uint32_t p, uint8_t cmd, bool legacy) {
  bool jog = g_pad.type[p] == kPadJogCon;
  uint8_t a = g_pad.type[p] != kPadDigital ? 1 : 0;
  switch (cmd) {
    case 0x44:
    case 0x4F:
      if (legacy) return false;
      set_reply({kConfigId, 0x5A, 0, 0, 0, 0, 0, 0});
      return true;
    case 0x45:
      if (jog && !legacy) set_reply({kConfigId, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00});
      else set_reply({kConfigId, 0x5A, 0x03, a, 0x01, 0x02, 0x01, 0x00});
      return true;
    case 0x46:
      if (jog && !legacy) set_reply({kConfigId, 0x5A, 0, 0, 0, 0, 0, 0});
      else set_reply({kConfigId, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A});
      return true;
    case 0x47:
      set_reply({kConfigId, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00});
      return true;
    case 0x4C:
      if (jog && !legacy) set_reply({kConfigId, 0x5A, 0, 0, 0, 0, 0, 0});
      else set_reply({kConfigId, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00});
      return true;
    case 0x4D: {
      const uint8_t* m = g_pad.rumble_map[p];
      if (legacy) set_reply({kConfigId, 0x5A, 0, 0, 0, 0, 0, 0});
      else set_reply({kConfigId, 0x5A, m[0], m[1], m[2], m[3], m[4], m[5]});
      return true;
    }
    default:
      return false;
  }
}

bool step_idle(uint8_t b) {
  apply_pending(0);
  apply_pending(1);
  uint32_t port = g_sio.port;
  if (b == 0x01 && port_ok(port) && (g_pad.connected & (1u << port)) != 0) {
    g_pad.active_port = int32_t(port);
    g_pad.state = 1;
    return reply_byte(0xFF, true);
  }
  return reply_byte(0xFF, false);
}

bool step_command(uint8_t b) {
  g_pad.command = b;
  g_pad.reply_index = 1;
  int32_t ap = g_pad.active_port;
  if (ap < 0 || ap > 1 || (g_pad.connected & (1u << ap)) == 0) return end_transfer(0xFF);
  uint32_t p = uint32_t(ap);
  uint8_t type = g_pad.type[p];

  if (type == kPadNeGcon) {
    uint16_t btn = g_pad.buttons[p];
    const uint8_t* n = g_pad.negcon[p];
    set_reply({0x23, 0x5A, uint8_t(btn), uint8_t(btn >> 8), g_pad.sticks[p][0], n[0], n[1], n[2]});
    if (b != 0x42) return end_transfer(0x23);
    g_pad.state = 2;
    return reply_byte(0x23, true);
  }

  uint8_t id = g_pad.config_mode[p] != 0 ? kConfigId : kPadId[type & 3];
  bool legacy = g_pad.legacy_config != 0;
  if (b == 0x42) {
    read_reply(p, id);
  } else if (g_pad.toggle_allowed[p] == 0) {
    return end_transfer(0xFF);
  } else if (b == 0x43) {
    if (legacy) set_reply({kConfigId, 0x5A, 0, 0, 0, 0, 0, 0});
    else if (g_pad.config_mode[p] != 0) set_reply({id, 0x5A, 0, 0, 0, 0, 0, 0});
    else read_reply(p, id);
  } else if (legacy) {
    if (b == 0x44 || b == 0x4F || !config_reply(p, b, true)) return end_transfer(0xFF);
  } else {
    if (g_pad.config_mode[p] == 0 || !config_reply(p, b, false)) return end_transfer(0xFF);
  }
  g_pad.state = 2;
  return reply_byte(g_pad.reply[0], true);
}

bool step_reply(uint8_t b) {
  uint32_t i = g_pad.reply_index;
  int32_t ap = g_pad.active_port;
  uint32_t p = ap >= 0 ? uint32_t(ap) : g_sio.port;
  uint8_t cmd = g_pad.command;
  if (port_ok(p)) {
    bool jog = g_pad.type[p] == kPadJogCon;
    if (jog && i == 2) {
      uint8_t* r = g_pad.reply;
      if (cmd == 0x46 && b == 0x01) std::memcpy(r + 4, "\x01\x01\x01\x14", 4);
      else if (cmd == 0x46 && b == 0x00) std::memcpy(r + 4, "\x01\x02\x00\x0A", 4);
      else if (cmd == 0x47 && b != 0) std::memset(r + 4, 0, 4);
      else if (cmd == 0x4C && b == 0x01) r[4] = 3;
      else if (cmd == 0x4C && b == 0x00) r[5] = 4;
    }
    if (cmd == 0x42 && g_pad.type[p] != kPadNeGcon && i >= 2 && i <= 7) {
      uint8_t m = g_pad.rumble_map[p][i - 2];
      if (jog && m == 0x00) g_pad.jog_force[p] = b >> 4;
      else if (m == 0x00) g_pad.motor_small[p] = b;
      else if (m == 0x01) g_pad.motor_large[p] = b;
    }
    if (cmd == 0x4D && i >= 2 && i <= 7) g_pad.rumble_map[p][i - 2] = b;
  }
  if (ap >= 0 && ap <= 1 && g_pad.legacy_config == 0) {
    if (cmd == 0x43 && i == 2) g_pad.config_mode[ap] = b == 0x01;
    if (cmd == 0x44 && i == 2) {
      g_pad.type[ap] = b == 0x01 ? g_pad.analog_kind[ap] : uint8_t(kPadDigital);
      g_pad.pending_type[ap] = kPadNoRequest;
    }
    if (cmd == 0x44 && i == 3) {
      if (b == 0x02) g_pad.mode_lock[ap] = 0;
      if (b == 0x03) g_pad.mode_lock[ap] = 1;
    }
  }
  if (i >= g_pad.reply_len || i >= sizeof g_pad.reply) return end_transfer(0xFF);
  uint8_t rx = g_pad.reply[i];
  g_pad.reply_index = uint8_t(i + 1);
  if (i + 1 < g_pad.reply_len) return reply_byte(rx, true);
  return end_transfer(rx);
}

}  // namespace

// ============================================================================
// Protocol step
// ============================================================================

bool pad_exchange_byte(uint8_t byte) {
  switch (g_pad.state) {
    case 0: return step_idle(byte);
    case 1: return step_command(byte);
    case 2: return step_reply(byte);
    default: return end_transfer(0xFF);
  }
}

void pad_protocol_idle() {
  g_pad.state = 0;
  g_pad.reply_len = 0;
  g_pad.reply_index = 0;
  g_pad.command = 0;
}

void pad_power_on() {
  pad_protocol_idle();
  g_pad.active_port = 0;
  for (uint32_t p = 0; p < 2; p++) {
    reset_rumble(p);
    g_pad.jog_position[p] = 0;
    g_pad.jog_force[p] = 0;
    std::memset(g_pad.negcon[p], 0, 3);
    g_pad.analog_kind[p] = kPadAnalog;
    g_pad.buttons[p] = 0xFFFF;
    g_pad.type[p] = kPadDigital;
    std::memset(g_pad.sticks[p], 0x80, 4);
    g_pad.config_mode[p] = 0;
    g_pad.pending_type[p] = kPadNoRequest;
    g_pad.mode_lock[p] = 0;
    g_pad.toggle_allowed[p] = 1;
  }
  g_pad.connected = 0;
}

// ============================================================================
// Host operations
// ============================================================================

void psx_pad_reset_all() {
  pad_protocol_idle();
  std::memset(g_pad.reply, 0, sizeof g_pad.reply);
  g_pad.active_port = 0;
  g_sio.port = 0;
  if (g_sio.device == 1) g_sio.device = 0;
  for (uint32_t p = 0; p < 2; p++) {
    std::memset(g_pad.sticks[p], 0x80, 4);
    g_pad.buttons[p] = 0xFFFF;
    g_pad.toggle_allowed[p] = 1;
    g_pad.analog_kind[p] = kPadAnalog;
    if (g_pad.type[p] != kPadDigital) {
      g_pad.jog_position[p] = 0;
      g_pad.jog_force[p] = 0;
    }
    g_pad.type[p] = kPadDigital;
    g_pad.config_mode[p] = 0;
    g_pad.mode_lock[p] = 0;
    g_pad.pending_type[p] = kPadNoRequest;
    reset_rumble(p);
  }
  g_pad.connected |= 3;
}

void psx_pad_set_buttons(uint32_t port, uint16_t buttons) {
  if (port_ok(port)) g_pad.buttons[port] = buttons;
}

void psx_pad_set_port0_buttons(uint16_t buttons) { g_pad.buttons[0] = buttons; }

void psx_pad_set_sticks(uint32_t port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (!port_ok(port)) return;
  uint8_t* s = g_pad.sticks[port];
  s[0] = lx;
  s[1] = ly;
  s[2] = rx;
  s[3] = ry;
}

void psx_pad_set_negcon(uint32_t port, uint8_t b0, uint8_t b1, uint8_t b2) {
  if (!port_ok(port)) return;
  g_pad.negcon[port][0] = b0;
  g_pad.negcon[port][1] = b1;
  g_pad.negcon[port][2] = b2;
}

void psx_pad_set_analog(uint32_t port, int on, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (!port_ok(port)) return;
  uint8_t t = on != 0 ? kPadAnalog : kPadDigital;
  uint8_t old = g_pad.type[port];
  if (t != old) {
    g_pad.jog_position[port] = 0;
    g_pad.jog_force[port] = 0;
    if (old == kPadNeGcon) reset_configuration(port);
  }
  if (on != 0) g_pad.analog_kind[port] = kPadAnalog;
  g_pad.type[port] = t;
  g_pad.pending_type[port] = kPadNoRequest;
  psx_pad_set_sticks(port, lx, ly, rx, ry);
}

void psx_pad_set_type(uint32_t port, uint32_t type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (!port_ok(port)) return;
  uint8_t t = type < 4 ? uint8_t(type) : uint8_t(kPadDigital);
  if (t == kPadJogCon) g_pad.toggle_allowed[port] = 1;
  change_type(port, t);
  psx_pad_set_sticks(port, lx, ly, rx, ry);
}

void psx_pad_request_type(uint32_t port, uint32_t type) {
  if (!port_ok(port)) return;
  uint8_t t = type < 4 ? uint8_t(type) : uint8_t(kPadDigital);
  if (t == kPadJogCon) g_pad.toggle_allowed[port] = 1;
  g_pad.pending_type[port] = t == g_pad.type[port] ? kPadNoRequest : t;
}

void psx_pad_set_analog_toggle(uint32_t port, int flag) {
  if (!port_ok(port)) return;
  g_pad.toggle_allowed[port] = flag != 0;
  if (flag == 0) {
    g_pad.config_mode[port] = 0;
    g_pad.motor_small[port] = 0;
    g_pad.motor_large[port] = 0;
  }
}

void psx_pad_set_connected(uint32_t port, int flag) {
  if (!port_ok(port)) return;
  if (flag != 0) {
    g_pad.connected |= uint8_t(1u << port);
    return;
  }
  g_pad.connected &= uint8_t(~(1u << port));
  g_pad.motor_small[port] = 0;
  g_pad.motor_large[port] = 0;
  g_pad.jog_position[port] = 0;
  g_pad.jog_force[port] = 0;
}

void psx_pad_connect(uint32_t port) {
  if (port_ok(port)) g_pad.connected |= uint8_t(1u << port);
}

void psx_pad_set_legacy_config(int flag) {
  g_pad.legacy_config = flag != 0;
  g_pad.config_mode[0] = 0;
  g_pad.config_mode[1] = 0;
}

uint32_t psx_pad_legacy_config() { return g_pad.legacy_config; }
void psx_pad_set_multitap_analog(int flag) { g_pad.multitap_analog = flag != 0; }
uint32_t psx_pad_multitap_analog() { return g_pad.multitap_analog; }
// No multitap is ever attached: its per-port and per-frame entries are inert.
int psx_pad_multitap_on_port(uint32_t) { return 0; }
void psx_pad_set_multitap_port2(int) {}
void psx_pad_multitap_frame_hook(int) {}
int psx_pad_multitap_ready() { return 0; }

uint16_t psx_pad_get_buttons(uint32_t port) { return port_ok(port) ? g_pad.buttons[port] : 0xFFFF; }
uint16_t psx_pad_port0_buttons() { return g_pad.buttons[0]; }

void psx_pad_get_sticks(uint32_t port, uint8_t out[4]) {
  if (port_ok(port)) std::memcpy(out, g_pad.sticks[port], 4);
  else std::memset(out, 0x80, 4);
}

void psx_pad_get_negcon(uint32_t port, uint8_t out[3]) {
  if (port_ok(port)) std::memcpy(out, g_pad.negcon[port], 3);
  else std::memset(out, 0, 3);
}

uint32_t psx_pad_get_type(uint32_t port) { return port_ok(port) ? g_pad.type[port] : 0; }
uint32_t psx_pad_mode_locked(uint32_t port) { return port_ok(port) ? g_pad.mode_lock[port] : 0; }
uint32_t psx_pad_connected(uint32_t port) { return port_ok(port) ? (g_pad.connected >> port) & 1u : 0; }

uint8_t psx_pad_get_rumble(uint32_t port, uint8_t* small, uint8_t* large) {
  bool ok = port_ok(port) && (g_pad.connected & (1u << port)) != 0;
  uint8_t s = ok ? g_pad.motor_small[port] : 0;
  uint8_t l = ok ? g_pad.motor_large[port] : 0;
  if (small != nullptr) *small = s;
  if (large != nullptr) *large = l;
  return s;
}
