// Stand-in for the crash handlers and the watchdog until the diagnostics
// issues build them: the default signal dispositions stay (Ctrl+C still
// ends a run) and no watchdog runs.
#include "debug/crash_handlers.h"
#include "stubs/stub_calls.h"

void psx_crash_handlers_install() { stub_call_note("psx_crash_handlers_install"); }
void psx_watchdog_start(const char*) { stub_call_note("psx_watchdog_start"); }
