// Stand-in for the GP0 command executor until the executor issue builds it:
// every command is recorded (tests read the record through
// stubs/gpu_stand_ins.h) and nothing is drawn.
#include <cstring>

#include "gpu/gp0_executor.h"
#include "gpu/gpu_state.h"
#include "stubs/gpu_stand_ins.h"

StubGp0Command g_stub_gp0_log[kStubGp0Log];
uint32_t g_stub_gp0_count;
void (*g_stub_gp0_execute_hook)(uint32_t opcode);

void gp0_execute(uint32_t opcode) {
  if (g_stub_gp0_count < kStubGp0Log) {
    StubGp0Command& r = g_stub_gp0_log[g_stub_gp0_count];
    r.opcode = opcode;
    r.source = g_gpu.gp0_cmd_source_addr;
    std::memcpy(r.words, g_gpu.gp0_cmd_buf, sizeof r.words);
    r.count = g_gpu.gp0_words_needed;
  }
  g_stub_gp0_count++;
  if (g_stub_gp0_execute_hook != nullptr) g_stub_gp0_execute_hook(opcode);
}
