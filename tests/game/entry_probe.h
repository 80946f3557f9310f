// Records what translated bodies hand the runtime at their entries and
// poll points: precise-slice checks (with their block lengths), fetch hooks
// and branch polls.  test_game links these over the runtime's functions
// with the linker's --wrap; while recording is off every call goes to the
// real function, while it is on the slice check answers 0 without running.
#pragma once
#include <cstdint>
#include <vector>

struct EntryProbeEvent {
  char kind;     // 'S' slice check, 'F' fetch hook, 'P' branch poll
  uint32_t pc;
  uint32_t arg;  // block length of a slice check, else 0
  bool operator==(const EntryProbeEvent&) const = default;
};

struct EntryProbe {
  bool recording = false;
  std::vector<EntryProbeEvent> events;
};
extern EntryProbe g_entry_probe;

// Starts recording with the precise-slice switch on; stop restores it.
void entry_probe_start();
void entry_probe_stop();
