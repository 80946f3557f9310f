// VBlank and the frame hook: the GPU's per-VBlank work and the one host
// callback (the frame service) it runs once per guest frame, directly or,
// under netplay, deferred to the interrupt-delivery code's safe points.
#pragma once
#include <cstdint>

using FrameHook = void (*)();

// Stores the hook (null clears it).
void frame_callback_set(FrameHook hook);
// Runs an owed deferred hook call (interrupt-delivery safe points).
void psx_gpu_run_deferred_frame_hook();
// Clears the pending flag and the re-entry guard.
void psx_gpu_frame_pending_clear();
// Clears the re-entry guard only (rollback self-check).
void psx_gpu_frame_guard_clear();
// Sets the pending flag when it is clear, and reads it.
void psx_gpu_frame_pending_set();
[[nodiscard]] uint8_t psx_gpu_frame_pending();
// The draw-offset statistics of the last frame that had a GP0 E5.
void psx_gpu_last_doff(int32_t* min, int32_t* max, uint32_t* count);
// No hook, nothing pending (tests).
void psx_gpu_frame_reset_for_tests();
