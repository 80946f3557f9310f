// The sound processor (SPU): one global block beside 512 KiB of SPU RAM.  The
// bus routes the guest's register accesses here and DMA channel 4 moves words
// through it; the voices, reverb and CD-audio input are rendered lazily in
// guest cycles by spu_catch_up into an output ring that the host pump drains.
//
// Sections: state block; registers and transfers; mods' sample slots and
// extended voices; snapshots and the SPU event ring (audio/spu_state.cpp);
// catch-up, CD-audio ring and output ring (audio/spu_synth.cpp); reverb
// (audio/spu_reverb.cpp); save-state chunks 9, 10 and 21
// (audio/spu_savestate.cpp).  Everything runs on the main (guest) thread.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kSpuRamBytes = 0x80000;
constexpr uint32_t kSpuRamMask = 0x7FFFF;
constexpr uint32_t kSpuVoices = 24;              // the console's voices
constexpr uint32_t kSpuAllVoices = 48;           // with the mods' extended bank
constexpr uint32_t kSpuSlots = 31;               // external sample slots 1-31
constexpr uint32_t kSpuChunkFrames = 2048;       // samples rendered per chunk at most
constexpr uint32_t kSpuCdRingFrames = 352800;    // eight seconds of CD audio
constexpr uint32_t kSpuOutputRingFrames = 16384;
constexpr uint32_t kSpuEventRingEntries = 1u << 20;

// Register window (0x1F801C00-0x1F801DFF) and the read-only current volumes.
constexpr uint32_t kSpuRegBase = 0x1F801C00;
constexpr uint32_t kSpuRegEnd = 0x1F801DFF;
constexpr uint32_t kSpuCurVolBase = 0x1F801E00;
constexpr uint32_t kSpuCurVolEnd = 0x1F801E5F;
// Register-file indices (address - 0x1F801C00) / 2.
enum SpuReg : uint32_t {
  kSpuRegMainL = 0xC0,      // 0x1F801D80
  kSpuRegMainR = 0xC1,
  kSpuRegReverbVolL = 0xC2,
  kSpuRegReverbVolR = 0xC3,
  kSpuRegKonLo = 0xC4,      // 0x1F801D88
  kSpuRegKonHi = 0xC5,
  kSpuRegKoffLo = 0xC6,
  kSpuRegKoffHi = 0xC7,
  kSpuRegPmonLo = 0xC8,     // 0x1F801D90
  kSpuRegNonLo = 0xCA,      // 0x1F801D94
  kSpuRegEonLo = 0xCC,      // 0x1F801D98
  kSpuRegEndxLo = 0xCE,     // 0x1F801D9C
  kSpuRegReverbBase = 0xD1, // 0x1F801DA2
  kSpuRegIrqAddr = 0xD2,    // 0x1F801DA4
  kSpuRegTransferAddr = 0xD3,
  kSpuRegFifo = 0xD4,
  kSpuRegCtrl = 0xD5,       // 0x1F801DAA
  kSpuRegStatus = 0xD7,     // 0x1F801DAE
  kSpuRegCdL = 0xD8,        // 0x1F801DB0
  kSpuRegCdR = 0xD9,
  kSpuRegCurMainL = 0xDC,   // 0x1F801DB8
  kSpuRegCurMainR = 0xDD,
  kSpuRegReverbConfig = 0xE0,  // 0x1F801DC0, 32 words
};
// Word offsets inside a voice's eight registers.
enum SpuVoiceReg : uint32_t {
  kVoiceVolL = 0, kVoiceVolR = 1, kVoicePitch = 2, kVoiceStart = 3,
  kVoiceAdsrLo = 4, kVoiceAdsrHi = 5, kVoiceEnv = 6, kVoiceLoop = 7,
};
// ctrl (SPUCNT) bits.
constexpr uint16_t kSpuCtrlEnable = 0x8000;
constexpr uint16_t kSpuCtrlReverb = 0x0080;
constexpr uint16_t kSpuCtrlIrq = 0x0040;
constexpr uint16_t kSpuCtrlCdReverb = 0x0004;
constexpr uint16_t kSpuCtrlCd = 0x0001;

// Envelope phases.
enum SpuEnvPhase : uint8_t { kEnvAttack = 0, kEnvDecay = 1, kEnvSustain = 2, kEnvRelease = 3 };

struct SpuVoice {
  uint32_t active;          // non-zero while the voice plays; key on sets, release at 0 clears
  uint32_t cur_addr;        // byte address of the next 16-byte ADPCM block (0-0x7FFF0)
  uint32_t repeat_addr;     // byte address to continue at after a loop-end block
  uint32_t source;          // 0 SPU RAM, 1-31 sample slot; taken from pending_source at key on
  // Key on clears every field from here to the end of the record.
  uint32_t pending_source;  // source the next key on adopts (one-shot)
  int16_t prev[3];          // last three samples of the previous block, oldest first
  int16_t block[28];        // decoded samples of the current block (right after prev: the
                            // interpolation reads four neighbours across both in one load)
  int32_t sample_idx;       // current index into block, 0-27; 28 = decode the next block
  uint32_t phase;           // pitch counter, 12 fractional bits
  int16_t hist1, hist2;     // ADPCM prediction history (newest, older)
  uint8_t flags;            // flag byte of the last block: bit 0 loop end, 1 repeat, 2 loop start
  uint16_t env;             // envelope level 0-0x7FFF
  int32_t env_counter;      // envelope rate accumulator
  uint8_t env_phase;        // SpuEnvPhase
};

static_assert(offsetof(SpuVoice, block) == offsetof(SpuVoice, prev) + 6);

struct SpuVolumeSweep {
  int16_t level;    // running volume in sweep mode; a fixed-mode write sets register x 2
  int32_t counter;  // rate accumulator; every volume write zeroes it
};

struct SpuSampleSlot {
  uint8_t* data;  // owned heap copy; freed only by psx_spu_init
  uint32_t size;  // bytes, a multiple of 16
};

// The CD-audio input ring: count <= 352,800 and write = (read + count) mod 352,800.
struct CdAudioRing {
  int16_t frames[kSpuCdRingFrames][2];
  uint32_t read;                 // oldest queued frame
  uint32_t write;                // next free frame
  uint32_t count;                // frames queued (cd_frames)
  uint64_t cd_push_frames;       // frames pushed and kept
  uint64_t cd_overflow_frames;   // frames dropped because the ring was full
  uint64_t cd_underflow_frames;  // CD-enabled samples rendered from an empty ring after a push
};

// The rendered mix waiting for the host pump; write position (read + count) & 0x3FFF.
struct SpuOutputRing {
  int16_t frames[kSpuOutputRingFrames][2];
  uint32_t count;  // frames waiting, 0-16,384
  uint32_t read;   // oldest waiting frame
  uint64_t drops;  // frames overwritten because the host did not drain them
};

using SpuOutputPredicate = int (*)(uint64_t elapsed, uint64_t samples, uint64_t previous_base);

struct SpuState {
  uint16_t regs[256];                          // register file; guest writes stored unchanged
  SpuVoice voices[kSpuAllVoices];              // 0-23 the console's, 24-47 the extended bank
  SpuVolumeSweep voice_sweep[kSpuAllVoices][2];  // left, right
  SpuVolumeSweep main_sweep[2];                // main volume left, right
  uint16_t ext_regs[kSpuVoices][8];            // extended voices' registers (standard layout)
  uint8_t ext_flags[kSpuVoices];               // bit 0 noise, bit 1 reverb send
  uint32_t extended;                           // 1 once an extended voice keyed on or a large chunk loaded
  uint32_t transfer_addr;                      // byte address of the next transfer access, 0-0x7FFFF
  uint32_t key_on_count;                       // key ons since reset
  uint32_t endx;                               // bit v: voice v (0-23) decoded a loop-end block
  uint32_t kon, koff;                          // last key-on / key-off pair values (high half << 16)
  uint8_t irq_flag;                            // SPU interrupt latched; status bit 6
  uint16_t noise_lfsr;                         // noise generator
  int32_t noise_timer;
  uint32_t reverb_cur;                         // current reverb work-area byte address
  uint8_t reverb_toggle;                       // half-rate reverb: 1 after the first of a pair
  int32_t reverb_in_l, reverb_in_r;            // first reverb input of the pair
  int32_t reverb_out_l, reverb_out_r;          // last reverb tick's output
  uint32_t capture_pos;                        // byte offset 0-0x3FE in the capture buffers
  uint64_t render_frames;                      // samples rendered since reset
  uint64_t nonzero_frames;                     // of them not silent
  int32_t last_peak;                           // loudest sample magnitude of the last chunk
  int32_t peak;                                // loudest since reset
  // Catch-up clock (audio/spu_synth.cpp).
  uint8_t started;                             // base_cycle holds a cycle
  uint8_t busy;                                // re-entry guard of spu_catch_up
  uint64_t base_cycle;                         // guest cycle of the next sample to render
  SpuOutputPredicate output_predicate;         // non-zero answer keeps samples out of the ring
  SpuSampleSlot slots[kSpuSlots + 1];          // index 1-31 used
  CdAudioRing cd;
  SpuOutputRing out;
};
extern SpuState g_spu;
extern uint8_t g_spu_ram[kSpuRamBytes];

struct SpuEvent {
  uint64_t seq;       // ring total before the append
  uint32_t frame;     // psx_frame_counter at the time
  uint8_t kind;       // SpuEventKind
  uint8_t v;          // voice, 0xFF for none
  uint16_t pitch;     // the voice's registers at the time
  uint32_t addr;
  uint16_t adsr_lo;
  uint16_t adsr_hi;
  uint16_t vol_l;
  uint16_t vol_r;
  uint32_t zero;
};
static_assert(sizeof(SpuEvent) == 32);
enum SpuEventKind : uint8_t { kSpuEvKeyOn = 1, kSpuEvKeyOff = 2, kSpuEvEndStop = 3, kSpuEvEndLoop = 4, kSpuEvIrq = 5 };

// ---- State and registers ----
void psx_spu_init();
uint32_t psx_spu_read_register(uint32_t address);
void psx_spu_write_register(uint32_t address, uint32_t value);
void psx_spu_dma_write_word(uint32_t word);
uint32_t psx_spu_dma_read_word();
// SPUCNT as stored (no catch-up): the sample event and mods read it.
uint16_t psx_spu_control();
uint8_t* psx_spu_ram();
uint32_t psx_spu_ram_size();
int psx_spu_present();

// ---- Mods: sample slots and the extended voice bank (1 done / 0 refused) ----
[[nodiscard]] int psx_spu_sample_slot_load(uint32_t slot, const void* data, uint32_t length);
[[nodiscard]] int psx_spu_voice_set_source(uint32_t voice, uint32_t slot);
[[nodiscard]] int psx_spu_ext_voice_key_on(uint32_t n, uint32_t slot, const uint16_t* regs, uint32_t flags);
void psx_spu_ext_voice_key_off(uint32_t mask);
[[nodiscard]] int psx_spu_ext_voice_set_volume(uint32_t n, uint16_t left, uint16_t right);
uint32_t psx_spu_ext_voice_active_mask();

// ---- Snapshots for the debug port (field order binding) ----
struct SpuSnapshot {
  uint16_t ctrl, main_l, main_r;
  uint32_t kon, koff, pmon, non, eon, endx, active_mask;
  uint16_t irq_flag, reverb_on;
  uint32_t irq_addr, reverb_mbase, reverb_cur, capture_pos;
  uint16_t noise_lfsr, zero;
  uint32_t sweep_l_mask, sweep_r_mask, sweep_main;
};
struct SpuMixStats {
  uint16_t ctrl;
  uint32_t active_mask;
  int16_t main_l, main_r, cd_l, cd_r;
  uint32_t key_on_count;
  uint64_t render_frames, nonzero_frames;
  int32_t last_peak, peak;
  uint32_t cd_frames;
  uint64_t cd_push_frames, cd_overflow_frames, cd_underflow_frames;
};
struct SpuVoiceSnapshot {
  uint32_t active;
  uint16_t vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, loop;
  uint32_t cur_addr, repeat_addr;
  uint8_t flags, sample_idx;
  uint16_t phase, env;
  uint8_t env_phase;
  int16_t vol_cur_l, vol_cur_r;
};
void psx_spu_snapshot(SpuSnapshot* out);
void psx_spu_mix_stats(SpuMixStats* out);
void psx_spu_voice_snapshot(uint32_t voice, SpuVoiceSnapshot* out);
uint32_t psx_spu_ram_copy(uint32_t address, void* destination, uint32_t length);
uint64_t psx_spu_event_total();
uint32_t psx_spu_events_copy(SpuEvent* destination, uint32_t count);
void psx_spu_events_reset();

// ---- Catch-up, CD-audio ring and output ring (audio/spu_synth.cpp) ----
void spu_catch_up();
void psx_spu_set_output_predicate(SpuOutputPredicate predicate);
void psx_spu_cd_audio_push(const int16_t* frames, int count);
void psx_spu_cd_ring_reset();
uint32_t psx_spu_output_available();
uint32_t psx_spu_output_read(int16_t* frames, uint32_t count);
void psx_spu_output_skip(uint32_t count);
void psx_spu_output_clear();
uint64_t psx_spu_output_drops();

// ---- Save-state chunks (audio/spu_savestate.cpp) ----
// Chunk 9, little-endian, packed:
//   offset 0     256 x u16  register file
//   offset 512   24 x 114   voice records 0-23 (layout in spu_savestate.cpp)
//   offset 3248  64         mixer block
//   extended layout only: offset 3312, 24 x 131: registers (8 x u16), flags
//                u8 and voice record of voices 24-47
//   last         u32        pending cycles (absent in the older 3312 / 6456 forms)
// Chunk 10 is SPU RAM as it is; chunk 21 is u32 n, then n frames (s16 L, s16 R).
constexpr uint32_t kSpuChunkTag = 9;
constexpr uint32_t kSpuRamChunkTag = 10;
constexpr uint32_t kSpuCdRingChunkTag = 21;
constexpr uint32_t kSpuStateStandardBytes = 3316;
constexpr uint32_t kSpuStateExtendedBytes = 6460;
uint32_t psx_spu_state_size();
[[nodiscard]] int psx_spu_state_size_valid(uint32_t size);
// Catches up first; the buffer holds psx_spu_state_size bytes.  Returns the
// pending cycles (also stored).
uint32_t psx_spu_save_state(uint8_t* buffer);
// 1 loaded; 0 refused with the SPU unchanged.
[[nodiscard]] int psx_spu_load_state(const uint8_t* data, uint32_t size);
uint32_t psx_spu_cd_ring_size();
void psx_spu_cd_ring_save(uint8_t* buffer);
[[nodiscard]] int psx_spu_cd_ring_load(const uint8_t* data, uint32_t size);
// CRC-32 of the register file, the 24 standard voice records and the rest.
void psx_spu_state_digest(uint32_t out[3]);

// ---- Float shadow mix (with the host audio output) ----
void psx_spu_shadow_configure(int flag);
int psx_spu_shadow_enabled();
void spu_shadow_reset();
void audio_shadow_check(int16_t* frames, uint32_t count);
