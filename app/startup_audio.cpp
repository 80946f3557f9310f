// The main routine's audio step and its shutdown: the taps start from zero,
// the stream opens at [audio] output_rate with the resampler behind it, the
// hooks go in and one pump runs.  Without a device (or headless, where no
// stream is asked for) the hooks and the pump still run: the SPU's output
// is taken and dropped, so the run goes on without sound.
#include "app/startup_internal.h"
#include "audio/audio_events.h"
#include "audio/audio_resampler.h"
#include "audio/host_audio.h"
#include "audio/spu.h"
#include "devices/root_counters.h"

void startup_audio(StartupState* st, bool open_stream) {
  (void)psx_audio_taps_reset();
  const bool legacy = psx_audio_legacy_mode() != 0;
  AudioStreamRequest request{st->settings.output_rate.value, kAudioFormatS16, 2, kAudioBufferHint,
                             legacy ? nullptr : psx_audio_producer, nullptr};
  AudioStreamObtained obtained{};
  if (open_stream && audio_stream_open(&request, &obtained) != 0) {
    if (!legacy) {
      AudioResamplerConfig cfg;
      resampler_default_config(&cfg);
      cfg.channels = 2;
      cfg.in_rate = 44100;
      cfg.out_rate = obtained.rate;
      cfg.target_ms = double(st->game.buffer_ms);
      // The callback thread reads the ready flag: the resampler is complete
      // before the device is resumed below.
      if (resampler_init(&g_audio_resampler, &cfg) == 0) g_host_audio.resampler_ready = 1;
    }
    psx_audio_tap_set_rate(kAudioTapHost, obtained.rate);
    g_host_audio.host_rate = obtained.rate;
    (void)psx_audio_stream_resume();
  }
  psx_set_device_event_hook(psx_audio_device_event);
  psx_spu_set_output_predicate(psx_audio_spu_output_predicate);
  if (g_host_audio.audio_mode != kAudioModeSilent) psx_audio_pump(g_host_audio.audio_mode == kAudioModeDrop ? 1 : 0);
}

void shutdown_audio() {
  // The device stops calling the producer before the resampler goes.
  psx_audio_stream_clear();
  psx_audio_stream_close();
  g_host_audio.resampler_ready = 0;
  resampler_free(&g_audio_resampler);
}
