// Stand-in for the frame service's frame counter until the frame-service
// issue builds it: no frame has run.
#include "frontend/frame_service.h"

uint64_t psx_frame_count = 0;
