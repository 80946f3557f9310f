// Stand-in for the warm CD route until the CD-ROM issue builds it: no route
// is configured, so only the switch moves.
#include "cdrom/cd_warm_route.h"

#include <cstdio>

namespace {
int g_warm_route_enabled;
}

int psx_cd_warm_route_set_enabled(int on) {
  g_warm_route_enabled = on != 0 ? 1 : 0;
  return g_warm_route_enabled;
}

void psx_cd_warm_route_status_json(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  std::snprintf(buffer, size,
                "\"configured\":0,\"enabled\":%d,\"armed\":0,\"active\":0,\"routes\":0,\"active_route\":-1,"
                "\"arm_lba\":0,\"route_entries\":0,\"next_entry\":0,\"rate\":0,\"matches\":0,\"mismatches\":0,"
                "\"sectors\":0,\"consumer_waits\":0,\"consumer_wait_cycles\":0",
                g_warm_route_enabled);
}
