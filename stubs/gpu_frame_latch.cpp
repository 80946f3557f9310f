// Stand-in for the GPU's pending-frame latch until the GPU emulation issue
// builds the frame hook: no frame is ever pending, so there is nothing to clear.
#include "gpu/gpu_frame_latch.h"

void psx_gpu_frame_pending_clear() {}
