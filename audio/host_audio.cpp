// The host audio path (see host_audio.h): the stream over the SDL adapter,
// the pull callback and producer, and the pump that drains the SPU's output
// ring into the resampler (bridge) or the device queue (legacy).
//
// The pump's order: queue check, SPU catch-up, flush after a state load,
// take at most 2048 frames (the newest), RENDER event, drop mode, fade-in,
// master volume, hand-off.  One pump takes at most 2048 frames.
#include "audio/host_audio.h"

#include <cstring>

#include "audio/audio_events.h"
#include "audio/audio_resampler.h"
#include "audio/spu.h"
#include "frontend/master_volume.h"
#include "frontend/savestate_services.h"
#include "netplay/netplay.h"
#include "platform/host_env.h"
#include "platform/sdl_host.h"

HostAudioState g_host_audio;

namespace {

constinit EnvSwitch kLegacy{"VANTORINE_AUDIO_LEGACY", EnvRule::kNonEmptyNotZero, false};

// Scales frames by a gain in single precision, truncating toward zero.
void scale_frame(int16_t* frame, float g) {
  frame[0] = int16_t(float(frame[0]) * g);
  frame[1] = int16_t(float(frame[1]) * g);
}

}  // namespace

uint32_t audio_stream_open(const AudioStreamRequest* request, AudioStreamObtained* obtained) {
  if (request == nullptr || g_host_audio.device != 0) return 0;
  g_host_audio.producer = request->producer;
  g_host_audio.producer_data = request->producer_data;
  SdlAudioOpened opened{};
  uint32_t id = sdl_audio_open_playback(request->rate, request->channels, uint16_t(request->samples),
                                        request->producer != nullptr ? audio_stream_pull : nullptr, nullptr,
                                        &opened);
  if (id == 0) {
    g_host_audio.producer = nullptr;
    g_host_audio.producer_data = nullptr;
    return 0;
  }
  g_host_audio.device = id;
  if (obtained != nullptr) {
    obtained->rate = opened.rate;
    obtained->format = request->format;
    obtained->channels = opened.channels;
    obtained->samples = request->samples;
  }
  return id;
}

void audio_stream_pull(void*, uint8_t* buffer, int bytes) {
  // SDL2 wants the whole buffer filled; the producer gets it in pieces.
  while (bytes > 0) {
    AudioProducer producer = g_host_audio.producer;
    if (producer == nullptr) {
      std::memset(buffer, 0, size_t(bytes));
      return;
    }
    int k = bytes < int(kAudioPullPiece) ? bytes : int(kAudioPullPiece);
    producer(g_host_audio.producer_data, buffer, k);
    buffer += k;
    bytes -= k;
  }
}

void psx_audio_producer(void*, uint8_t* buffer, int bytes) {
  if (g_host_audio.resampler_ready == 0) {
    std::memset(buffer, 0, size_t(bytes));
    return;
  }
  int frames = bytes / 4;
  auto* out = reinterpret_cast<int16_t*>(buffer);
  resampler_rate_control(&g_audio_resampler, out, frames);
  psx_audio_tap_record(kAudioTapHost, out, frames);
}

int psx_audio_stream_resume() {
  if (g_host_audio.device == 0) return -1;
  sdl_audio_resume(g_host_audio.device);
  return 0;
}

void psx_audio_stream_close() {
  if (g_host_audio.device != 0) sdl_audio_close(g_host_audio.device);
  g_host_audio.device = 0;
  g_host_audio.producer = nullptr;
  g_host_audio.producer_data = nullptr;
}

void psx_audio_stream_clear() {
  if (g_host_audio.device != 0) sdl_audio_clear_queue(g_host_audio.device);
}

uint32_t psx_audio_stream_queued() {
  return g_host_audio.device != 0 ? sdl_audio_queued_bytes(g_host_audio.device) : 0;
}

int psx_audio_stream_put(const int16_t* frames, uint32_t bytes) {
  if (g_host_audio.device == 0 || frames == nullptr) return -1;
  return sdl_audio_queue(g_host_audio.device, frames, bytes);
}

void psx_audio_stream_lock() {
  if (g_host_audio.device != 0) sdl_audio_lock(g_host_audio.device);
}

void psx_audio_stream_unlock() {
  if (g_host_audio.device != 0) sdl_audio_unlock(g_host_audio.device);
}

int psx_audio_legacy_mode() { return kLegacy.on() ? 1 : 0; }

void psx_audio_pump(uint64_t flags) {
  HostAudioState& h = g_host_audio;
  const bool drop = (flags & 0xFF) == 1;
  const bool legacy = psx_audio_legacy_mode() != 0;
  bool allowed = false;
  uint32_t level = 0;
  if (!drop) {
    if (legacy && h.device != 0) {
      uint32_t q = psx_audio_stream_queued();
      level = q;
      if (q == 0 && h.primed != 0) {
        h.legacy_underruns++;
        psx_audio_event_record(kAudioEvUnderrun, 0, 0);
        allowed = true;
      } else if (q >= kAudioLegacySkipBytes) {
        psx_audio_event_record(kAudioEvSkip, q, 0);
      } else {
        allowed = true;
      }
    } else if (!legacy && h.device != 0 && h.resampler_ready != 0) {
      psx_audio_stream_lock();
      uint64_t u = g_audio_resampler.underruns;
      level = uint32_t(g_audio_resampler.fill_ms);
      psx_audio_stream_unlock();
      if (h.underrun_rebase != 0) {
        h.underrun_base = u;
        h.underrun_rebase = 0;
      } else if (u > h.underrun_base) {
        psx_audio_event_record(kAudioEvUnderrun, uint32_t(u - h.underrun_base), 1);
        h.underrun_base = u;
      }
      allowed = true;
    }
  }
  spu_catch_up();
  if (h.flush_request != 0) {  // the first pump after a state load
    psx_spu_output_clear();
    h.flush_request = 0;
    if (legacy && h.device != 0) psx_audio_stream_clear();
    else h.underrun_rebase = 1;
    return;
  }
  uint32_t n = psx_spu_output_available();
  if (n == 0) return;
  if (n > uint32_t(kAudioPumpFrames)) {  // only the newest 2048 go on
    psx_spu_output_skip(n - kAudioPumpFrames);
    if (drop) h.discarded_spu_frames += n - kAudioPumpFrames;
    n = kAudioPumpFrames;
  }
  psx_audio_event_record(kAudioEvRender, n, level);
  n = psx_spu_output_read(&h.pump_buffer[0][0], n);
  if (drop) {
    h.discarded_spu_frames += n;
    psx_audio_event_record(kAudioEvSinkDrop, n, 0);
    return;
  }
  if (!allowed || h.device == 0) return;
  if (h.fade_frames > 0) {
    const int32_t f = h.fade_frames;
    const int32_t k = f < int32_t(n) ? f : int32_t(n);
    const float g0 = 1.0f - float(f) / float(kAudioFadeFrames);
    const float step = ((1.0f - float(f - k) / float(kAudioFadeFrames)) - g0) / float(k);
    for (int32_t i = 0; i < k; i++) scale_frame(h.pump_buffer[i], g0 + float(i) * step);
    h.fade_frames -= k;
  }
  const int volume = psx_master_volume_percent();
  if (volume < 100) {
    const float g = float(volume) / 100.0f;
    for (uint32_t i = 0; i < n; i++) scale_frame(h.pump_buffer[i], g);
  }
  if (legacy) {
    psx_audio_tap_record(kAudioTapHost, &h.pump_buffer[0][0], int(n));
    (void)psx_audio_stream_put(&h.pump_buffer[0][0], n * 4);  // a failed put is not retried
    h.primed = 1;
  } else {
    psx_audio_stream_lock();
    resampler_process(&g_audio_resampler, &h.pump_buffer[0][0], int(n));
    psx_audio_stream_unlock();
  }
}

void psx_audio_device_event(uint64_t, uint64_t) {
  if (g_host_audio.audio_mode == kAudioModeSilent) return;
  psx_audio_pump(g_host_audio.audio_mode == kAudioModeDrop ? 1 : 0);
}

int psx_audio_spu_output_predicate(uint64_t, uint64_t, uint64_t) {
  return psx_netplay_is_resimulating() != 0 || psx_selfcheck_replaying() != 0 ||
                 g_host_audio.audio_mode == kAudioModeSilent
             ? 1
             : 0;
}

int psx_audio_host_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflow_drops,
                         double* correction, int* legacy, int* host_rate) {
  const HostAudioState& h = g_host_audio;
  const int is_legacy = psx_audio_legacy_mode();
  if (legacy != nullptr) *legacy = is_legacy;
  if (host_rate != nullptr) *host_rate = h.host_rate;
  double fill = 0, target = 0, corr = 0;
  uint64_t under = 0, drops = 0;
  int active;
  if (is_legacy == 0 && h.resampler_ready != 0) {
    fill = g_audio_resampler.fill_ms;
    target = g_audio_resampler.cfg.target_ms;
    under = g_audio_resampler.underruns;
    drops = g_audio_resampler.overflow_drops;
    corr = g_audio_resampler.correction;
    active = 1;
  } else {
    fill = h.device != 0 ? double(psx_audio_stream_queued()) / 176400.0 * 1000.0 : 0;
    under = h.legacy_underruns;
    active = h.device != 0 ? 1 : 0;
  }
  if (fill_ms != nullptr) *fill_ms = fill;
  if (target_ms != nullptr) *target_ms = target;
  if (underruns != nullptr) *underruns = under;
  if (overflow_drops != nullptr) *overflow_drops = drops;
  if (correction != nullptr) *correction = corr;
  return active;
}

void psx_host_audio_reset_for_tests() {
  psx_audio_stream_close();
  resampler_free(&g_audio_resampler);
  g_audio_resampler = AudioResampler{};
  std::memset(&g_host_audio, 0, sizeof g_host_audio);
  kLegacy.forget();
}
