// What start-up asks of the native overlay cache: the capture store's set-up
// (on the overlay compile thread) and the steps of its shutdown, in this
// order: autocompile, autocapture, capture writers, capture flush.  The
// overlay issue builds them.
#pragma once
#include <string>

struct GameConfig;

// Throws std::runtime_error when the store cannot be set up.
void overlay_capture_store_init(const GameConfig& game);
void psx_autocompile_shutdown();
void psx_overlay_autocapture_abandon();
void psx_overlay_capture_writers_shutdown();
void psx_overlay_capture_flush();
