// What start-up asks of the diagnostics: the crash handlers, the freeze
// watchdog, the trace arming from the environment and the debug server's
// stop.  The diagnostics and debug-port issues build them.
#pragma once

void psx_crash_handlers_install();
void psx_watchdog_start(const char* thread_name);
// Arms the parity and device traces the environment asks for (their lines).
void psx_traces_arm_from_env();
void debug_server_stop();
