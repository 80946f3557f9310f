// What start-up asks of the diagnostics: the crash handlers, the freeze
// watchdog and the debug server's stop.  The diagnostics and debug-port issues build them.
#pragma once

void psx_crash_handlers_install();
void psx_watchdog_start(const char* thread_name);
void debug_server_stop();
