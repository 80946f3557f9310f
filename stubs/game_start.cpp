// Stand-in for the game-start flag until the guest call dispatch issue
// builds the boot detection: tests set g_stub_game_started.
#include "core/game_start.h"

int g_stub_game_started;

int psx_boot_game_started() { return g_stub_game_started; }
