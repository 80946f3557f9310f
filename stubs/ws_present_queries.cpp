// Stand-in for the widescreen engine's native-wide presentation queries until
// the widescreen issue builds them: native wide is never active, so the
// presentation step never takes its wide branch.
#include "frontend/present_step.h"

int32_t g_stub_ws_native_active = 0;  // tests may switch the wide branch on
int32_t g_stub_ws_extra_width = 0;

int psx_ws_native_active() { return g_stub_ws_native_active; }
int psx_ws_extra_width() { return g_stub_ws_extra_width; }
int psx_ws_wide_center_x() { return 0; }
