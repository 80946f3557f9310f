// Mod runtime lock: what the scheduler's mod gate asks.
#pragma once

// Non-zero while mod services are refused.
int mods_locked();
