// The one adapter between the runtime and SDL (SDL2 2.26 here, standing in
// for SDL3): small functions named after what they do, grouped in one
// section per user.  Nothing outside this file includes SDL.
#pragma once
#include <cstdint>

// ---- Audio: the host audio path's playback device ----
// The device plays signed 16-bit little-endian frames; SDL converts them to
// the device's own format (no changes are allowed to the request).

// Fills exactly `bytes` bytes of `buffer`; runs on SDL's audio thread.
using SdlAudioFill = void (*)(void* data, uint8_t* buffer, int bytes);

struct SdlAudioOpened {
  int32_t rate;      // frames per second of the stream (as requested)
  int32_t channels;
};

// Opens the default playback device, paused.  With a fill function SDL's
// audio thread pulls through it; without one the device plays what
// sdl_audio_queue gave it.  samples_hint is the buffer size asked for, in
// frames.  Returns the device id, 0 on failure.
[[nodiscard]] uint32_t sdl_audio_open_playback(int32_t rate, int32_t channels, uint16_t samples_hint,
                                               SdlAudioFill fill, void* data, SdlAudioOpened* opened);
void sdl_audio_resume(uint32_t device);
// Held by SDL around every fill call.
void sdl_audio_lock(uint32_t device);
void sdl_audio_unlock(uint32_t device);
// Push mode only: 0 on success, -1 on failure.
[[nodiscard]] int sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes);
uint32_t sdl_audio_queued_bytes(uint32_t device);
void sdl_audio_clear_queue(uint32_t device);
void sdl_audio_close(uint32_t device);
