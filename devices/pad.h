// The controllers in the two controller ports as the guest sees them through
// SIO0: the byte-by-byte protocol (select 0x01, read 0x42, configuration
// commands 0x43-0x4F) and the per-port pad state that the host side fills.
// Four kinds: digital pad, analog pad (with the configuration mode of a
// vibration-capable controller), JogCon and NeGcon.
//
// Protocol states (pad_exchange_byte): 0 idle -> 1 after the select byte
// 0x01 -> 2 after the command byte, one reply byte per parameter byte -> 0
// after the last reply byte (sent without ACK) or any refusal (0xFF, no ACK).
// Host type requests wait in pending_type until the next byte the guest
// sends while the protocol is idle, so no transfer sees a type change.
#pragma once
#include <cstdint>

enum PadType : uint8_t { kPadDigital = 0, kPadAnalog = 1, kPadJogCon = 2, kPadNeGcon = 3 };
constexpr uint8_t kPadNoRequest = 0xFF;

struct PadPortState {
  uint16_t buttons[2];         // active low; host input
  uint8_t sticks[2][4];        // left X, left Y, right X, right Y; 0x80 centred; host input
  uint8_t negcon[2][3];        // NeGcon bytes sent after the first stick byte; host input
  uint8_t type[2];             // PadType
  uint8_t analog_kind[2];      // type (1 or 2) the guest's analog-on command restores
  uint8_t pending_type[2];     // host request applied at the next idle byte; 0xFF none
  uint8_t toggle_allowed[2];   // the guest may enter configuration mode and switch modes
  uint8_t config_mode[2];      // the port is in configuration mode
  uint8_t mode_lock[2];        // the guest locked the mode (0x44)
  uint8_t rumble_map[2][6];    // per read parameter byte: 0x00 small motor, 0x01 large, else none
  uint8_t motor_small[2];      // last small-motor value the guest sent
  uint8_t motor_large[2];      // last large-motor value the guest sent
  int8_t jog_position[2];      // last JogCon position sent
  uint8_t jog_force[2];        // JogCon force nibble
  uint8_t connected;           // bit 0 port 1, bit 1 port 2
  uint32_t legacy_config;      // legacy_pad_config switch
  uint32_t multitap_analog;    // multitap_analog switch
  // Protocol state.
  int32_t state;               // 0 idle, 1 waiting for the command, 2 sending the reply
  uint8_t reply[8];            // the reply being sent
  uint8_t reply_len;           // 4 or 8
  uint8_t reply_index;         // reply bytes already sent
  uint8_t command;             // command byte of the transfer
  int32_t active_port;         // port of the transfer; -1 after a state that named no valid port
};
extern PadPortState g_pad;

// One protocol step for the byte the guest sent; sets g_sio.rx_byte and
// status bits 0-2, and bit 7 when it acknowledges.  True on ACK.
bool pad_exchange_byte(uint8_t byte);
// Power-on state of both ports (psx_sio_init).
void pad_power_on();
// Ends the transfer: state, reply length, index and command 0.
void pad_protocol_idle();

void psx_pad_reset_all();
void psx_pad_set_buttons(uint32_t port, uint16_t buttons);
void psx_pad_set_port0_buttons(uint16_t buttons);
void psx_pad_set_sticks(uint32_t port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void psx_pad_set_negcon(uint32_t port, uint8_t b0, uint8_t b1, uint8_t b2);
void psx_pad_set_analog(uint32_t port, int on, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void psx_pad_set_type(uint32_t port, uint32_t type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void psx_pad_request_type(uint32_t port, uint32_t type);
void psx_pad_set_analog_toggle(uint32_t port, int flag);
void psx_pad_set_connected(uint32_t port, int flag);
void psx_pad_connect(uint32_t port);
void psx_pad_set_legacy_config(int flag);
uint32_t psx_pad_legacy_config();
void psx_pad_set_multitap_analog(int flag);
uint32_t psx_pad_multitap_analog();
int psx_pad_multitap_on_port(uint32_t port);
void psx_pad_set_multitap_port2(int flag);
void psx_pad_multitap_frame_hook(int flag);
int psx_pad_multitap_ready();
uint16_t psx_pad_get_buttons(uint32_t port);
uint16_t psx_pad_port0_buttons();
void psx_pad_get_sticks(uint32_t port, uint8_t out[4]);
void psx_pad_get_negcon(uint32_t port, uint8_t out[3]);
uint32_t psx_pad_get_type(uint32_t port);
uint32_t psx_pad_mode_locked(uint32_t port);
uint32_t psx_pad_connected(uint32_t port);
// The pad-mode override query (not available: 0) and its flag.
int psx_pad_override_available();
int psx_pad_override_flag();
// Motor values; 0 and 0 for a bad or disconnected port.  Null outputs are skipped.
uint8_t psx_pad_get_rumble(uint32_t port, uint8_t* small, uint8_t* large);
