// What start-up asks of the diagnostics: the crash handlers and the freeze
// watchdog.  The diagnostics issues build them.
#pragma once

void psx_crash_handlers_install();
void psx_watchdog_start(const char* thread_name);
