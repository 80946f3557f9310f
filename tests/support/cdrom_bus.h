// Test helpers for the CD-ROM controller: the guest's register protocol
// (command with parameters, acknowledge, response bytes), stepping the
// controller in exact guest cycles, and disc images written to the test's
// temporary folder (a bin/cue of raw Mode 2 sectors, or a 2048-byte iso).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes parameters to the FIFO, then the command (index 0).
void cd_command(uint8_t cmd, std::vector<uint8_t> params = {});
// Acknowledge at 0x1F801803 index 1.
void cd_ack(uint8_t value = 0x1F);
// irq_flag & 7 as the guest reads it.
uint8_t cd_flag();
// The response bytes still unread.
std::vector<uint8_t> cd_response();
uint8_t cd_status();
// The request register (0x1F801803 index 0).
void cd_request(uint8_t value);
// Moves the scheduler's counter by k and runs the controller's event, as the
// catch-up does for one step.
void cd_step(uint32_t k);
// Steps until the posted interrupt reaches n (at most limit cycles, in the
// controller's own event distances); returns the cycles taken, or -1.
int64_t cd_run_until_flag(uint8_t n, uint64_t limit);
// Setloc to an LBA (as BCD MSF of lba + 150).
void cd_setloc(int32_t lba);

// Sector i of a test disc holds test_pattern_sectors(count, seed) user data.
std::string cd_write_bin_cue(const std::string& dir, uint32_t count, uint32_t seed,
                             const std::string& name = "disc");
std::string cd_write_iso(const std::string& dir, uint32_t count, uint32_t seed,
                         const std::string& name = "disc.iso");
// Writes the bytes as <dir>/<name>.bin with a one-track cue; returns the cue.
std::string cd_write_raw_disc(const std::string& dir, const std::vector<uint8_t>& raw, const std::string& name);
// Writes one bin holding the raw sectors of each track in turn (track 1 a
// Mode 2 data track, the others audio, INDEX 01 at each start) and its cue.
std::string cd_write_tracks(const std::string& dir, const std::vector<std::vector<uint8_t>>& tracks,
                            const std::string& name);

// The drive as an event source for scheduler tests, set straight into its
// state.  Held: a fast read held back for a guest that has not acknowledged
// (divisor 2, no DMA, the interrupt masked in the controller); it counts
// every step in read_hold_events / read_hold_cycles and keeps asking for its
// next event `cycles` ahead.  Loading: a plain read due in `cycles`
// (0xFFFFFFFF: loading without an event).  Idle: a second response due in
// `cycles` while nothing is loading.
void cd_hold_event_in(int32_t cycles);
void cd_loading_event_in(uint32_t cycles);
void cd_idle_event_in(uint32_t cycles);
