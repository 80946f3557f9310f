// The command table.  Row order is the search order and the numbering the
// command families use; each row's comment gives its row number.
#include "debug/debug_commands.h"

#include <cstring>

#include "debug/commands/exec_switches.h"

const DebugCommandRow kDebugCommandTable[] = {
    {"data_shards", debug_cmd_data_shards},          // 2
    {"vsync_query_hle", debug_cmd_vsync_query_hle},  // 3
    {"warm_cd_route", debug_cmd_warm_cd_route},      // 4
    {"idle_skip", debug_cmd_idle_skip},              // 7
    {"lockstep", debug_cmd_lockstep},                // 8
    {"lockstep_func", debug_cmd_lockstep_func},      // 9
    {"ping", debug_cmd_ping},                        // 10
    {"xlate", debug_cmd_xlate},                      // 11
    {"game_options", debug_cmd_game_options},        // 18
    {"frame", debug_cmd_frame},                      // 24
    {"kernel_bless", debug_cmd_kernel_bless},        // 55
    {nullptr, nullptr},
};

const DebugCommandRow* debug_command_find(const char* name) {
  if (name == nullptr) return nullptr;
  for (const DebugCommandRow* row = kDebugCommandTable; row->name != nullptr; row++)
    if (std::strcmp(row->name, name) == 0) return row;
  return nullptr;
}
