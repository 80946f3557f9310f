// The GPU's pending-frame latch, as the poll point's reset uses it.
#pragma once

// Clears the latch that a VBlank set for the deferred per-frame host hook.
void psx_gpu_frame_pending_clear();
