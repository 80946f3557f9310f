// The SDL adapter (see sdl_host.h), one section per user.
#include "platform/sdl_host.h"

#include <SDL2/SDL.h>

// ============================================================================
// Audio
// ============================================================================

uint32_t sdl_audio_open_playback(int32_t rate, int32_t channels, uint16_t samples_hint, SdlAudioFill fill,
                                 void* data, SdlAudioOpened* opened) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = uint8_t(channels);
  want.samples = samples_hint;
  want.callback = fill;  // same shape as SDL_AudioCallback
  want.userdata = data;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  if (opened != nullptr) {
    opened->rate = rate;
    opened->channels = channels;
  }
  return id;
}

void sdl_audio_resume(uint32_t device) { SDL_PauseAudioDevice(device, 0); }
void sdl_audio_lock(uint32_t device) { SDL_LockAudioDevice(device); }
void sdl_audio_unlock(uint32_t device) { SDL_UnlockAudioDevice(device); }

int sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes) {
  return SDL_QueueAudio(device, data, bytes) == 0 ? 0 : -1;
}

uint32_t sdl_audio_queued_bytes(uint32_t device) { return SDL_GetQueuedAudioSize(device); }
void sdl_audio_clear_queue(uint32_t device) { SDL_ClearQueuedAudio(device); }

void sdl_audio_close(uint32_t device) {
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
