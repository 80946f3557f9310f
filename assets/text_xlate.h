// Text translation: the hook run at each guest dispatch (string capture and
// patching of the game's text).
#pragma once
#include <cstdint>

struct GuestCpuContext;

void psx_xlate_dispatch_hook(GuestCpuContext* ctx, uint32_t address);

// The text-translation report the debug port returns: sub "stats" (also for
// null) the status object; "glyph", "reload", "vpatch", "todo" and any other
// text (all captured texts) their reports.  Returns the length written; 0
// for a null buffer or a size below 1.
int psx_xlate_report_json(const char* sub, char* buffer, int size);
