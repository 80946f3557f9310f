// The run loop's global block: the part of it that guest code running below
// the loop reads and writes (the unwind request).  The run loop itself, its
// escape point and stop codes come with the run-loop issue.
#pragma once
#include <cstdint>

struct RunLoopState {
  uint32_t unwind_flag;  // set when running guest code must unwind to a shallower host frame;
                         // set by the dispatcher and the run-from-address routine, cleared by
                         // the run loop's re-entry and by interrupt delivery
};
extern RunLoopState g_run_loop;
