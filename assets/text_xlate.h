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
