// Stand-in for the frame service's master volume until the frame-service
// issue builds it: 100 unless a test sets g_stub_master_volume_percent.
#include "frontend/master_volume.h"

int g_stub_master_volume_percent = 100;

int psx_master_volume_percent() { return g_stub_master_volume_percent; }
