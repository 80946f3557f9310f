// The GP0 command executor as the port reaches it: one complete command in
// g_gpu.gp0_cmd_buf, its source address in g_gpu.gp0_cmd_source_addr.
#pragma once
#include <cstdint>

void gp0_execute(uint32_t opcode);
