// The game-started flag of the guest call dispatch: set once boot reaches
// the game's entry.
#pragma once

// 1 once the game has started, else 0.
int psx_boot_game_started();
