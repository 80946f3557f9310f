// Stand-in for the native overlay cache's set-up and shutdown until the
// overlay issue builds it: the cache is off, so set-up and shutdown have
// nothing to do.
#include "overlay/overlay_cache.h"
#include "stubs/stub_calls.h"

void overlay_capture_store_init(const GameConfig&) { stub_call_note("overlay_capture_store_init"); }
void psx_autocompile_shutdown() { stub_call_note("psx_autocompile_shutdown"); }
void psx_overlay_autocapture_abandon() { stub_call_note("psx_overlay_autocapture_abandon"); }
void psx_overlay_capture_writers_shutdown() { stub_call_note("psx_overlay_capture_writers_shutdown"); }
void psx_overlay_capture_flush() { stub_call_note("psx_overlay_capture_flush"); }
