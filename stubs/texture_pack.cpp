// Stand-in for the HD texture session until the asset-replacement issue
// builds it: no pack can be opened (the reason says so) and the diagnostic
// record reports no session.
#include <cstdio>

#include "assets/texture_pack.h"

int texture_pack_open(const char*, int, int, char* msg, size_t msg_size) {
  if (msg != nullptr && msg_size > 0) std::snprintf(msg, msg_size, "HD texture packs are not part of this build");
  return 0;
}

void hd_diag(HdDiagRecord* out) {
  if (out == nullptr) return;
  *out = HdDiagRecord{};
  out->root = "";
  out->format = 2;
  out->diagnostic = "";
}
