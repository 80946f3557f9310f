// The frame service's hook, registered with the GPU once at start-up and run
// at every VBlank (input, presentation, pacing).  The frame-service issue
// builds it.
#pragma once

void psx_frame_service_hook();
