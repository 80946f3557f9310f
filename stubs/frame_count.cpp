// Stand-in for the frame service's counter until the frame-service issue
// builds the frame service: it stays at 0.
#include "frontend/frame_count.h"

uint64_t psx_frame_count;
