// Text translation: the hook run at each guest dispatch (string capture and
// patching of the game's text).
#pragma once
#include <cstdint>

struct GuestCpuContext;

void psx_xlate_dispatch_hook(GuestCpuContext* ctx, uint32_t address);

// Start-up: the translation tables under base (the title's project root) for
// language; throws std::runtime_error when tables exist but cannot be read.
// Then, once the configuration is final, the language to use.
void psx_xlate_init(const char* base, const char* language);
void psx_xlate_set_language(const char* language);
// The guest uploaded the VRAM rectangle (x, y, w, h): translated-text
// regions that overlap it are examined again (nothing while inactive).
void psx_translate_note_vram_upload(int x, int y, int w, int h);
// The text-translation report the debug port returns: sub "stats" (also for
// null) the status object; "glyph", "reload", "vpatch", "todo" and any other
// text (all captured texts) their reports.  Returns the length written; 0
// for a null buffer or a size below 1.
int psx_xlate_report_json(const char* sub, char* buffer, int size);
