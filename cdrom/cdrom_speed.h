// The CD timing divisor of the title configuration.
#pragma once

// Makes the configured divisor current (once, when the game start is reached).
void psx_cdrom_apply_speed_divisor();
