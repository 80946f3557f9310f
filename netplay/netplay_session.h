// What start-up asks of netplay: the options (defaults, then the
// environment), the session's reset, boot note and stop, and the release at
// teardown.  The netplay issue builds them; this system has no netplay
// library, so no session ever starts.
#pragma once
#include <string>

struct NetplayOptions {
  int enabled = 0;  // PSX_NETPLAY asked for a session
  int mode = 0;     // 0 unless the title's netplay profile allows rollback
};
void psx_netplay_default_options(NetplayOptions* opts);
void netplay_env_options(NetplayOptions* opts);
int psx_netprofile_allows_rollback();
// Starts the session; false with the reason, already reported on standard
// error (always, without the library).
bool psx_netplay_start(const NetplayOptions& opts, std::string* error);
void psx_netplay_reset();
void psx_netplay_note_boot();
void psx_netplay_stop();
int psx_netplay_shutdown();
void psx_netplay_release();
