// Stand-in for the crash handlers, the watchdog and the debug server until
// the diagnostics and debug-port issues build them: the default signal
// dispositions stay (Ctrl+C still ends a run), no watchdog runs and no
// server was started.
#include "debug/crash_handlers.h"
#include "stubs/stub_calls.h"

void psx_crash_handlers_install() { stub_call_note("psx_crash_handlers_install"); }
void psx_watchdog_start(const char*) { stub_call_note("psx_watchdog_start"); }
void debug_server_stop() { stub_call_note("debug_server_stop"); }
