// CD read speed: the speed divisor (made current only once the game's entry
// point is reached, so the BIOS boot always reads at the real rate), the
// instant budget of divisor 0, and the warm routes, which read a known
// sequence of Setloc targets at a route's own rate.  The periods themselves
// are computed in cdrom_read.cpp.
#pragma once
#include <cstdint>

// Stores the divisor the game start makes current (0 = instant).
void psx_cdrom_set_speed_divisor(int divisor);
// Makes the configured divisor current (once, when the game start is reached).
void psx_cdrom_apply_speed_divisor();
void psx_cdrom_set_speed_divisor_now(int divisor);
// Sectors per 60 Hz frame under divisor 0, clamped to 1..4096.
void psx_cdrom_set_instant_rate(int rate);
int psx_cdrom_instant_rate();

// False when refused: 16 routes exist, count is outside 1..64, the arm LBA is
// negative or entries is null.  The rate is clamped to 1..4096.
[[nodiscard]] bool psx_cdrom_add_warm_route(int32_t arm_lba, const uint32_t* entries, int count, int rate);
void psx_cdrom_warm_route_enable(int flag);
