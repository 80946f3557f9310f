// Save-state chunk tag 13: the guest-visible protocol and timing state of the
// SIO0 port, the controllers and the card protocol.  Host pad input, the
// analog toggle, the legacy and multitap switches, the card images, paths
// and flags, and the diagnostics are not in it and keep their values.
//
// Payload, 565 bytes, little-endian, packed:
//   off  size  field                       off  size  field
//   0    1     tx_byte                     475  4     timing_active
//   1    1     rx_byte                     479  4     shift_active
//   2    2     status                      483  1     shift_byte
//   4    2     mode                        484  4     shift_remaining
//   6    2     ctrl                        488  4     tx_buffered
//   8    2     baud                        492  1     buffered_byte
//   10   2     pad type, ports 1 and 2     493  4     shift_ack_irq
//   12   1     connected mask              497  4     buffered_ack_irq
//   13   4     pad protocol state          501  4     ack_active
//   17   4     SIO0 port                   505  4     ack_remaining
//   21   8     pad reply bytes 0-7         509  4     ack_irq_enabled
//   29   1     reply_len                   513  4     bus_owner
//   30   1     reply_index                 517  4     bus_byte_index
//   31   1     pad command                 521  4     ack_pending
//   32   2     config_mode x2              525  4     ack_countdown
//   34   2     pending_type port 1 (i16)   529  4     ack_visible_reads
//   36   2     pending_type port 2 (i16)   533  1     arm_source
//   38   4     card state                  534  1     arm_port
//   42   4     card slot                   535  1     arm_delay
//   46   1     card command                536  1     arm_card_state
//   47   2     sector                      537  4     arm_byte_seq
//   49   1     msb                         541  6     rumble_map port 1
//   50   1     lsb                         547  6     rumble_map port 2
//   51   128   data                        553  2     motor_small x2
//   179  4     data_index                  555  2     motor_large x2
//   183  1     checksum                    557  2     jog_position x2
//   184  1     flag                        559  2     jog_force x2
//   185  143   card context, slot 0        561  2     mode_lock x2
//   328  143   card context, slot 1        563  2     analog_kind x2
//   471  4     SIO0 device
// Card context (143 bytes): i32 state, u8 command, u16 sector, u8 msb, u8 lsb,
// 128 data, i32 data_index, u8 checksum, u8 flag.
// Sections: header 0-9, controller 10-37, card 38-474, timing 475-532, tail
// 533-564.  Older payloads are prefixes: 561, 557 and 541 bytes (the loader
// fills the missing tail fields); there is no version field.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kSioChunkTag = 13;
constexpr uint32_t kSioStateBytes = 565;
constexpr uint32_t kCardContextBytes = 143;

// Write position (null: counting only), buffer end, bytes written or counted.
struct SioStateCursor {
  uint8_t* pos;
  uint8_t* end;
  uint64_t count;
  bool full;  // a field did not fit: nothing more is written
};

void sio_state_io_pad(SioStateCursor* c);
void sio_state_io_card_context(SioStateCursor* c, uint32_t slot);
void sio_state_io_card(SioStateCursor* c);
void sio_state_io_timing(SioStateCursor* c);
void sio_state_io_all(SioStateCursor* c);

uint32_t psx_sio_state_size();
// Writes kSioStateBytes bytes (counting only when buffer is null).
void psx_sio_save_state(uint8_t* buffer);
// 1 when data is not null and size is 565, 561, 557 or 541.
int psx_sio_check_state(const uint8_t* data, size_t size);
// 1 on success; 0 refuses and changes nothing.
[[nodiscard]] int psx_sio_load_state(const uint8_t* data, size_t size);
// End offsets of the five sections: 10, 38, 475, 533, 565.
void psx_sio_state_layout(uint32_t out[5]);
