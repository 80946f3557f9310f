// The frame service's hook, registered with the GPU once at start-up and run
// at every VBlank (input, presentation, pacing).  The frame-service issue
// builds it.
#pragma once

// Called by the GPU with no arguments on the main thread, inside the guest's
// call stack.
void frame_hook();
