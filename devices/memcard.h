// Memory cards: the card protocol the guest speaks through SIO0 after the
// select byte 0x81 (read 'R', write 'W', identify 'S'), the two 128 KiB card
// images held in memory and their files "<dir>/card1.mcd", "<dir>/card2.mcd".
//
// Card image (131,072 raw bytes, no header): 1024 frames of 128 bytes; 16
// blocks of 8 KiB (block 0 = frames 0-63).  A blank card:
//   frame    offset  content
//   0        0x0000  "MC", zeros, byte 127 = 0x0E (XOR of bytes 0-126)
//   1-15     0x0080  free directory entries: byte 0 = 0xA0, bytes 8-9 = FF FF,
//                    byte 127 = 0xA0 (XOR), the rest 0
//   16-35    0x0800  empty broken-sector list: bytes 0-3 = FF, bytes 8-9 = FF FF,
//                    the rest 0 (XOR 0x00)
//   36-62    0x1200  zeros
//   63       0x1F80  copy of frame 0
//   64-1023  0x2000  0xFF (blocks 1-15)
//
// Files are only ever replaced whole through a temporary beside them (flush,
// fsync, rename), never truncated in place; a card stays dirty until that
// succeeds.  A file that exists but cannot be read is never replaced by a
// blank card.  Guest sector writes are gathered: the file is rewritten once
// the guest has written no sector for kCardFlushIdleCycles (at the latest
// kCardFlushMaxAgeCycles after the first unsaved sector), and at shutdown
// (memcard_flush).  The guest cannot tell a write at the end of a burst from
// one per sector, and one 128 KiB rewrite with fsync costs ~11 ms here
// (bench_memcard_flush), far too much for every sector of a block save.
//
// Protocol states (memcard_exchange_byte), one step per byte:
//   0 select -> 1 command -> 2 -> 3 -> read: 4 msb, 5 lsb, 6-9 header,
//   10 data x128, 11 checksum, 12 end; write: 4 msb, 5 lsb, 13-14 data x128,
//   15 checksum, 16-17, 18 end status; identify: 19-22.  Every step without
//   ACK returns to 0.
#pragma once
#include <cstdint>

constexpr uint32_t kCardBytes = 131072;
constexpr uint32_t kCardFrameBytes = 128;
constexpr uint32_t kCardFrames = 1024;
constexpr uint32_t kCardPathBytes = 512;
constexpr uint64_t kCardFlushIdleCycles = 8467200;    // 15 NTSC frames without a sector write
constexpr uint64_t kCardFlushMaxAgeCycles = 67737600;  // 2 s of guest time at most

struct MemoryCardSlot {
  uint8_t image[kCardBytes];   // the card
  char path[kCardPathBytes];   // the card's file; empty = no file
  int32_t present;             // the image is valid and the card answers the guest
  int32_t dirty;               // the image differs from the file
  uint64_t first_unsaved_cycle;  // guest cycle of the oldest sector not yet in the file
  uint64_t last_write_cycle;     // guest cycle of the newest guest sector write
  int32_t flush_due;           // a guest write waits for the gathered rewrite
};

// The protocol fields kept per slot and, live, for the card being talked to.
struct CardProtocolContext {
  int32_t state;         // 0-22; 0 idle
  uint8_t command;       // 'R', 'W' or 'S'
  uint16_t sector;       // msb * 256 + lsb, the frame number
  uint8_t msb;
  uint8_t lsb;
  uint8_t data[kCardFrameBytes];  // frame being read or written
  int32_t data_index;    // next byte of data
  uint8_t checksum;      // read: checksum to send; write: end status after the checksum byte
  uint8_t flag;          // FLAG byte answered to the command; 0x08 from start until a write ends
};

struct CardProtocolState {
  CardProtocolContext live;       // the card being talked to
  uint32_t slot;                  // slot of the card being talked to
  CardProtocolContext saved[2];   // per slot
};

struct MemoryCards {
  MemoryCardSlot slot[2];
  int32_t flush_pending;  // some slot has flush_due set (one branch in the scheduler step)
};
extern MemoryCards g_cards;
extern CardProtocolState g_card;

struct CardFileInfo {
  int32_t exists;       // the file opened
  int32_t formatted;    // 131,072 bytes read and the image starts with "MC"
  int32_t used;         // directory entries in use
  int32_t entries;      // 15
  uint8_t in_use[15];   // per directory entry 1-15: byte 0 has high nibble 0x5
  uint8_t pad;
  int64_t mtime;        // modification time, ns since the epoch
  int64_t bytes_read;
};
static_assert(sizeof(CardFileInfo) == 48);

struct MemcardOpenOptions {
  const char* path1;  // explicit file of card 1 (null or empty: "<dir>/card1.mcd")
  int32_t enable1;
  const char* path2;
  int32_t enable2;
};

// One protocol step; sets g_sio.rx_byte, status bits 0-2 and bit 7 on ACK.
// True on ACK.
bool memcard_exchange_byte(uint8_t byte);
// Power-on state of the protocol (psx_sio_init): idle, contexts zeroed, FLAG 0x08.
void memcard_power_on();

void memcard_open(const char* dir, const MemcardOpenOptions* options);
void memcard_open_default(const char* dir);
// Writes every dirty card now (shutdown).
void memcard_flush();
// The gathered rewrite: writes each card whose guest writes went quiet
// (scheduler step; cheap when nothing waits).
void memcard_flush_service(uint64_t now);
void memcard_format_blank(uint8_t image[kCardBytes]);

[[nodiscard]] int psx_memcard_read_sector(uint32_t slot, uint32_t sector, uint8_t out[kCardFrameBytes]);
[[nodiscard]] int psx_memcard_write_sector(uint32_t slot, uint32_t sector, const uint8_t data[kCardFrameBytes]);
// Rewrites the file now when the card is dirty and has a path.  True when
// the card is clean afterwards.
bool psx_memcard_write_back(uint32_t slot);
int psx_memcard_present(uint32_t slot);
int psx_memcard_status(uint32_t slot, char* out_path, uint32_t path_bytes, uint8_t out_head[2], int32_t* out_present,
                       int32_t* out_dirty);
uint32_t psx_memcard_peek(uint32_t slot, uint32_t offset, uint32_t length, uint8_t* out);
[[nodiscard]] int psx_memcard_export(uint32_t slot, uint8_t* out);
// -1 also when the file could not be written (the bytes stay in the card,
// dirty, for a later flush).
[[nodiscard]] int psx_memcard_import(uint32_t slot, const uint8_t* data);
int psx_memcard_set_dir(const char* dir);
void psx_memcard_set_paths(const char* path1, const char* path2);
int psx_memcard_set_path(uint32_t slot, const char* path);
void psx_memcard_reload();
[[nodiscard]] int psx_memcard_create_blank_file(const char* path);
int psx_memcard_file_info(const char* path, CardFileInfo* out);
void psx_memcard_mkdirs(const char* path);
