// Debug commands that switch run-time accelerations and checkers of other
// subsystems on or off and report their counters, plus ping and frame.  A
// switch argument changes something only when it is 0 or 1; none of these
// commands answers an error.
#pragma once
#include <cstdint>

void debug_cmd_data_shards(int32_t id, const char* line);
void debug_cmd_vsync_query_hle(int32_t id, const char* line);
void debug_cmd_warm_cd_route(int32_t id, const char* line);
void debug_cmd_idle_skip(int32_t id, const char* line);
void debug_cmd_lockstep(int32_t id, const char* line);
void debug_cmd_lockstep_func(int32_t id, const char* line);
void debug_cmd_ping(int32_t id, const char* line);
void debug_cmd_xlate(int32_t id, const char* line);
void debug_cmd_game_options(int32_t id, const char* line);
void debug_cmd_frame(int32_t id, const char* line);
void debug_cmd_kernel_bless(int32_t id, const char* line);
