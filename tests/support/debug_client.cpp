// The debug port's test client.
#include "tests/support/debug_client.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "debug/debug_dispatch.h"
#include "debug/debug_server.h"
#include "platform/host_socket.h"
#include "platform/host_time.h"

uint16_t debug_test_free_port() {
  const int s = host_socket_open_tcp(nullptr);
  if (s == kHostSocketInvalid) return 0;
  uint16_t port = 0;
  if (host_socket_bind_loopback(s, 0, nullptr)) port = host_socket_local_port(s);
  host_socket_close(s);
  return port;
}

uint16_t debug_test_start_server() {
  const uint16_t port = debug_test_free_port();
  if (port == 0) return 0;
  debug_server_start(port);
  int32_t listening = 0;
  debug_server_status(&listening, nullptr, nullptr);
  return listening != 0 ? port : 0;
}

std::string debug_test_exchange(uint16_t port, const std::string& bytes, DebugExchangeOptions options) {
  std::string received;
  std::atomic<bool> done{false};
  std::thread client([&] {
    const int s = host_socket_connect_loopback(port);
    if (s != kHostSocketInvalid) {
      size_t sent = 0;
      while (sent < bytes.size()) {
        const long n = host_socket_send(s, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) break;
        sent += size_t(n);
      }
      if (options.shut_write) host_socket_shutdown_write(s);
      char buf[65536];
      for (;;) {
        const long n = host_socket_recv(s, buf, sizeof buf);
        if (n <= 0) break;
        received.append(buf, size_t(n));
      }
      host_socket_close(s);
    }
    done.store(true);
  });
  while (!done.load()) {
    if (options.serve_mailbox) debug_dispatch_command();
    host_sleep_us(200);
  }
  client.join();
  return received;
}

std::string debug_test_request(uint16_t port, const std::string& line) {
  return debug_test_exchange(port, line + "\n");
}

std::string debug_test_dispatch_line(const std::string& line) {
  DebugMailbox& m = g_debug_mailbox;
  if (m.reply == nullptr) {
    m.reply = static_cast<char*>(std::malloc(kDebugReplyInitialBytes));
    m.reply_capacity = kDebugReplyInitialBytes;
  }
  m.created.store(true);
  {
    std::lock_guard<std::mutex> g(m.lock);
    std::snprintf(m.request, sizeof m.request, "%s", line.c_str());
    m.request_tag++;
    m.state.store(kMailboxPending);
  }
  debug_dispatch_command();
  return std::string(m.reply, m.reply_length);
}

void debug_test_reset_mailbox() {
  DebugMailbox& m = g_debug_mailbox;
  std::lock_guard<std::mutex> g(m.lock);
  m.state.store(kMailboxIdle);
  m.capturing = 0;
  m.reply_length = 0;
  g_debug_server.busy_wait_ms = kDebugBusyWaitMs;
}
