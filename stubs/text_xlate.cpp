// Stand-in for the text-translation dispatch hook until the asset
// replacement issue builds it: neither capture nor patching is enabled,
// and VRAM uploads are only counted.
#include "assets/text_xlate.h"

void psx_xlate_dispatch_hook(GuestCpuContext*, uint32_t) {}

// No translation tables are read until the asset replacement issue.
void psx_xlate_init(const char*, const char*) {}
void psx_xlate_set_language(const char*) {}
uint32_t g_stub_xlate_uploads;
void psx_translate_note_vram_upload(int, int, int, int) { g_stub_xlate_uploads++; }
