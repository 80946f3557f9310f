// Helpers for the SIO0 tests: whole transfers through the port's exchange
// (no timing), and byte-by-byte polling through the memory bus (timed).
#pragma once
#include <cstdint>
#include <vector>

#include "core/memory_bus.h"
#include "core/scheduler.h"
#include "devices/sio.h"

struct SioTranscript {
  std::vector<uint8_t> rx;
  std::vector<bool> ack;
};

// Raises select on the port, exchanges every byte, drops select.
inline SioTranscript sio_transfer(uint32_t port, const std::vector<uint8_t>& tx) {
  SioTranscript t;
  sio_write_register(0x1F80104A, 0x0003u | (port << 13));
  for (uint8_t b : tx) {
    t.ack.push_back(sio_exchange_byte(b));
    t.rx.push_back(g_sio.rx_byte);
  }
  sio_write_register(0x1F80104A, port << 13);
  return t;
}

// ACK after every byte but the last.
inline std::vector<bool> acks_all_but_last(size_t n) {
  std::vector<bool> v(n, true);
  if (n != 0) v.back() = false;
  return v;
}

// Guest time passes and the devices catch up.
inline void sio_run_cycles(uint32_t n) {
  psx_sched_commit(n);
  psx_sched_sync();
}
