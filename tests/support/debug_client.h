// A client of the debug port for tests: picks a free loopback port, sends
// bytes from a second thread and reads the reply until the server closes,
// while the calling thread plays the emulation thread and serves the mailbox.
// Also runs one request line through the dispatcher without any socket.
#pragma once
#include <cstdint>
#include <string>

// A port nothing listens on right now (bound to port 0 and released).
uint16_t debug_test_free_port();
// debug_server_start on a free port; the port, or 0 when it does not listen.
uint16_t debug_test_start_server();

struct DebugExchangeOptions {
  bool serve_mailbox = true;  // call debug_dispatch_command until the client is done
  bool shut_write = false;    // close the client's sending side after the bytes
};
// Sends bytes as they are and returns everything received until EOF.
std::string debug_test_exchange(uint16_t port, const std::string& bytes, DebugExchangeOptions options = {});
// One request line (a newline is added), the mailbox served.
std::string debug_test_request(uint16_t port, const std::string& line);

// Posts line in the mailbox as the I/O thread would and runs the dispatcher
// once; returns the reply text.
std::string debug_test_dispatch_line(const std::string& line);
// The mailbox back to its program-start state (no server, no request).
void debug_test_reset_mailbox();
