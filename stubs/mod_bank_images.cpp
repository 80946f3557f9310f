// Stand-in for the mod runtime's texture-bank images until the mod runtime
// issue builds them: no mod supplies a bank image unless a test does.
#include "render_gl/gl_neighbours.h"

uint16_t* (*g_stub_bank_image)(uint32_t bank, int32_t* width, int32_t* height) = nullptr;

uint16_t* psx_mod_bank_image(uint32_t bank, int32_t* width, int32_t* height) {
  if (!width || !height || (bank & 0xFFFF) == 0 || !g_stub_bank_image) return nullptr;
  return g_stub_bank_image(bank, width, height);
}
