// Guest TTY capture: a 64 KiB ring of every character the guest printed, and
// whole lines echoed to standard error as "tty: <line>".
#include <cstdio>
#include <cstring>

#include "core/memory_bus.h"

namespace {
void end_line() {
  g_bus.tty_line[g_bus.tty_line_length] = '\0';
  std::fprintf(stderr, "tty: %s\n", g_bus.tty_line);
  g_bus.tty_line_length = 0;
}
}  // namespace

void psx_tty_putc(int character) {
  char c = char(character);
  g_bus.tty_ring[g_bus.tty_total & (kTtyRingBytes - 1)] = uint8_t(c);
  g_bus.tty_total++;
  if (c == '\n' || g_bus.tty_line_length >= 256) {
    end_line();
    if (c != '\n' && c != '\r') g_bus.tty_line[g_bus.tty_line_length++] = c;
    return;
  }
  if (c == '\r') return;
  g_bus.tty_line[g_bus.tty_line_length++] = c;
}

size_t psx_tty_read(char* buffer, size_t length, uint64_t* out_total) {
  uint64_t total = g_bus.tty_total;
  if (out_total != nullptr) *out_total = total;
  if (buffer == nullptr) return 0;
  uint64_t n = length;
  if (n > total) n = total;
  if (n > kTtyRingBytes) n = kTtyRingBytes;
  uint64_t start = total - n;
  for (uint64_t i = 0; i < n; i++) buffer[i] = char(g_bus.tty_ring[(start + i) & (kTtyRingBytes - 1)]);
  return size_t(n);
}

void psx_tty_reset() {
  g_bus.tty_total = 0;
  g_bus.tty_line_length = 0;
}
