// The warm CD route: the switch and status that the debug port drives.
#pragma once
#include <cstddef>

// Sets the switch (on != 0) and returns it; off also disarms the route and
// forgets the active route (-1) and its next entry.
int psx_cd_warm_route_set_enabled(int on);
// The status members (no braces): configured, enabled, armed, active,
// routes, active_route, arm_lba, route_entries, next_entry, rate, matches,
// mismatches, sectors, consumer_waits, consumer_wait_cycles.  Nothing for a
// null buffer or size 0.
void psx_cd_warm_route_status_json(char* buffer, size_t size);
