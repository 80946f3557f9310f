// Stand-in for the text-translation dispatch hook until the asset
// replacement issue builds it: neither capture nor patching is enabled,
// and VRAM uploads are only counted.
#include "assets/text_xlate.h"

#include <cstdio>
#include <string>

void psx_xlate_dispatch_hook(GuestCpuContext*, uint32_t) {}

// No translation tables are read until the asset replacement issue.
void psx_xlate_init(const char*, const char*) {}
void psx_xlate_set_language(const char*) {}
uint32_t g_stub_xlate_uploads;
void psx_translate_note_vram_upload(int, int, int, int) { g_stub_xlate_uploads++; }
// No tables are loaded and nothing is captured: stats are zeros, "reload"
// finds no entries and every list is empty.
int psx_xlate_report_json(const char* sub, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  const std::string s = sub != nullptr ? sub : "stats";
  const char* text;
  if (s == "stats")
    text = "{\"lang\":\"\",\"apply\":0,\"capture\":0,\"table_entries\":0,\"distinct_captured\":0,\"calls\":0,"
           "\"hits\":0,\"glyph_labels\":0,\"glyph_patched\":0,\"glyph_pending\":0,\"vram_patches\":0,"
           "\"vram_applied\":0,\"msg_inplace\":0,\"msg_inplace_patched\":0,\"msg_inplace_pending\":0}";
  else if (s == "reload")
    text = "{\"reloaded\":1,\"entries\":0}";
  else if (s == "vpatch")
    text = "{\"applied_now\":0,\"patches\":[]}";
  else
    text = "[]";
  int n = std::snprintf(buffer, size_t(size), "%s", text);
  return n >= size ? size - 1 : n;
}
