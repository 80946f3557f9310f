// Stand-in for the frame service's hook until the frame-service issue builds
// it: with a window it pumps the events, and a close request ends the run
// through the ordered shutdown (exit origin "sdl_window_close"); otherwise
// the frame is presented.  Once per frame it counts down the CD-ROM's
// post-load boost window.
#include "cdrom/cdrom_savestate.h"
#include "core/run_loop.h"
#include "frontend/frame_hook.h"
#include "frontend/present_step.h"
#include "platform/sdl_host.h"

void frame_hook() {
  psx_cdrom_boost_tick();
  if (!sdl_host_window_exists()) return;
  if (sdl_host_pump_events_quit_requested()) {
    psx_run_set_exit_origin("sdl_window_close");
    psx_hle_request_stop();
    return;
  }
  (void)psx_present_step();
}
