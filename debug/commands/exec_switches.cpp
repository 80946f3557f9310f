// The execution switches and counters.  Each handler reads its arguments,
// calls the owning subsystem's setter and embeds the status text that
// subsystem writes.
#include "debug/commands/exec_switches.h"

#include <cinttypes>
#include <cstdio>

#include "app/game_options.h"
#include "assets/text_xlate.h"
#include "cdrom/cd_warm_route.h"
#include "core/function_trace.h"
#include "core/idle_skip.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "core/vsync_skip.h"
#include "debug/debug_dispatch.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/run_report.h"
#include "frontend/frame_count.h"
#include "overlay/datashard.h"

namespace {

constexpr int kXlateReportBytes = 1 << 20;
char g_xlate_report[kXlateReportBytes];  // too large for the handler's stack

// The switch argument, or -1 when it is absent or not 0 or 1.
int switch_arg(const char* line, const char* key) {
  const int32_t v = debug_arg_int(line, key, -1);
  return v == 0 || v == 1 ? v : -1;
}

// record_only is applied before the window; the window only when both ends
// are given.
void lockstep_args(const char* line, void (*record_only)(uint32_t), void (*window)(uint32_t, uint32_t)) {
  const int32_t lo = debug_arg_int(line, "lo", -1);
  const int32_t hi = debug_arg_int(line, "hi", -1);
  const int32_t ro = debug_arg_int(line, "record_only", -1);
  if (ro >= 0) record_only(uint32_t(ro));
  if (lo >= 0 && hi >= 0) window(uint32_t(lo), uint32_t(hi));
}

}  // namespace

void debug_cmd_data_shards(int32_t id, const char* line) {
  const int on = switch_arg(line, "enable");
  if (on >= 0) psx_datashard_set_enabled(on);
  char status[1024];
  status[0] = '\0';
  (void)psx_datashard_status_json(status, sizeof status);
  debug_reply_append("{\"id\":%d,\"ok\":true,%s}", id, status);
}

void debug_cmd_vsync_query_hle(int32_t id, const char* line) {
  const int on = switch_arg(line, "enable");
  const int horizon = switch_arg(line, "horizon");
  const int extra = switch_arg(line, "extra");
  if (on >= 0) (void)psx_vsync_set_enabled(on);
  if (horizon >= 0) (void)psx_vsync_set_horizon(horizon);
  if (extra >= 0) (void)psx_vsync_set_extra_horizon(extra);
  // Room for every counter at its widest, so the object is never cut.
  char status[1024];
  status[0] = '\0';
  (void)psx_vsync_stats_json(status, sizeof status);
  debug_reply_append("{\"id\":%d,\"ok\":true,%s}", id, status);
}

void debug_cmd_warm_cd_route(int32_t id, const char* line) {
  const int on = switch_arg(line, "enable");
  if (on >= 0) (void)psx_cd_warm_route_set_enabled(on);
  char status[512];
  status[0] = '\0';
  psx_cd_warm_route_status_json(status, sizeof status);
  // The format's own newline leaves an empty line after the reply.
  debug_reply_append("{\"id\":%d,\"ok\":true,%s}\n", id, status);
}

void debug_cmd_idle_skip(int32_t id, const char* line) {
  const int on = switch_arg(line, "enable");
  if (on >= 0) psx_idle_skip_set_switch(on);
  uint64_t skips = 0, cycles = 0;
  uint32_t last_pc = 0, last_quantum = 0;
  psx_idle_skip_stats(&skips, &cycles, &last_pc, &last_quantum);
  debug_reply_append("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%" PRIu64 ",\"cycles_skipped\":%" PRIu64
                     ",\"last_pc\":\"0x%08X\",\"last_quantum\":%u}",
                     id, psx_idle_skip_enabled(), skips, cycles, last_pc, last_quantum);
}

void debug_cmd_lockstep(int32_t id, const char* line) {
  lockstep_args(line, psx_lockstep_block_record_only, psx_lockstep_block_window);
  char status[4096];
  status[0] = '\0';
  (void)psx_lockstep_block_report(status, sizeof status);
  debug_reply_append("{\"id\":%d,\"ok\":true,\"lockstep\":%s}", id, status);
}

void debug_cmd_lockstep_func(int32_t id, const char* line) {
  lockstep_args(line, psx_lockstep_func_record_only, psx_lockstep_func_window);
  char status[8192];
  status[0] = '\0';
  (void)psx_lockstep_func_report(status, sizeof status);
  debug_reply_append("{\"id\":%d,\"ok\":true,\"lockstep_func\":%s}", id, status);
}

void debug_cmd_ping(int32_t id, const char*) {
  debug_reply_append("{\"id\":%d,\"ok\":true,\"frame\":%" PRIu64 ",\"dispatch_miss_total\":%" PRIu64
                     ",\"dispatch_miss_unique\":%d,\"segment_miss_total\":%" PRIu64 "}",
                     id, psx_frame_count, psx_dbg_unknown_dispatch_total(),
                     int(psx_dbg_unknown_dispatch_unique()), psx_dispatch_miss_total());
}

void debug_cmd_xlate(int32_t id, const char* line) {
  char sub[32];
  if (debug_arg_get(line, "sub", sub, sizeof sub) == nullptr) std::snprintf(sub, sizeof sub, "stats");
  const int n = psx_xlate_report_json(sub, g_xlate_report, kXlateReportBytes);
  g_xlate_report[n >= 0 && n < kXlateReportBytes ? n : kXlateReportBytes - 1] = '\0';
  debug_reply_append("{\"id\":%d,\"ok\":true,\"xlate\":%s}", id, g_xlate_report);
}

void debug_cmd_game_options(int32_t id, const char*) {
  char options[3072];
  options[0] = '\0';
  (void)psx_game_options_json(options, sizeof options);
  debug_reply_append("{\"id\":%d,\"ok\":true,\"go\":%s}", id, options);
}

void debug_cmd_frame(int32_t id, const char*) {
  debug_reply_append("{\"id\":%d,\"ok\":true,\"frame\":%" PRIu64 "}", id, psx_frame_count);
}

void debug_cmd_kernel_bless(int32_t id, const char*) {
  KblessStats k{};
  psx_kbless_stats(&k);
  debug_reply_append("{\"id\":%d,\"ok\":true,\"entries\":%" PRIu64 ",\"clean\":%" PRIu64 ",\"mismatch\":%" PRIu64
                     ",\"native_hits\":%" PRIu64 ",\"verifies\":%" PRIu64 ",\"invalidations\":%" PRIu64
                     ",\"patch_ranges\":%" PRIu64 ",\"patch_skips\":%" PRIu64 "}",
                     id, k.entries, k.clean, k.mismatch, k.native_hits, k.verifies, k.invalidations,
                     k.patch_ranges, k.patch_skips);
}
