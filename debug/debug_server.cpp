// The debug server's listener, I/O thread and mailbox.
//
// Mailbox states, and who moves them (each under the mailbox lock):
//   idle -> pending    the I/O thread posts a request (debug_server_io_thread)
//   pending -> replied the dispatcher completes the request it took, and
//                      only when that request is still the posted one
//   replied -> idle    the I/O thread has sent the reply
// A request the I/O thread gave up on stays pending; the next posting
// replaces it.  The I/O thread sends while holding the lock, so the
// dispatcher peeks at the state without the lock first and never waits for
// a slow client while no request is pending.
#include "debug/debug_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "debug/debug_request.h"
#include "debug/phase_profiler.h"
#include "platform/host_paths.h"
#include "platform/host_socket.h"
#include "platform/host_thread.h"
#include "platform/host_time.h"

DebugServerState g_debug_server;
DebugMailbox g_debug_mailbox;

namespace {

constexpr uint64_t kSendPieceBytes = uint64_t(1) << 20;
constexpr uint32_t kSendTimeoutMs = 2000;
constexpr uint64_t kSendTotalMs = 15000;
constexpr uint32_t kWaitSliceMs = 1000;
constexpr uint32_t kAcceptRetryMs = 5;
// Room for the longest line, its '\r' and its '\n': a line is too long only
// when its newline does not arrive within these bytes.
constexpr size_t kReadBytes = kDebugLineMax + 2;
// After the reply: how long and how much of a client's unread input is
// drained before closing, so that closing does not reset the connection
// (and destroy the reply in flight) when the client sent more than we read.
constexpr uint32_t kDrainTimeoutMs = 200;
constexpr size_t kDrainMaxBytes = size_t(1) << 20;

std::once_flag g_profiler_once;

void start_phase_profiler() {
  std::call_once(g_profiler_once, [] {
    try {
      std::thread(phase_profiler_thread, nullptr).detach();
    } catch (const std::system_error&) {
      // No profiler: the commands that read it report zero samples.
    }
  });
}

void send_text(int conn, const char* text) { (void)debug_send_reply(conn, text, std::strlen(text)); }

void close_connection(int conn) {
  host_socket_shutdown_write(conn);
  host_socket_set_recv_timeout_ms(conn, kDrainTimeoutMs);
  char sink[4096];
  size_t drained = 0;
  const uint64_t start = host_time_ms();
  while (drained < kDrainMaxBytes && host_time_ms() - start < kDrainTimeoutMs) {
    long n = host_socket_recv(conn, sink, sizeof sink);
    if (n <= 0) break;
    drained += size_t(n);
  }
  host_socket_close(conn);
}

// Reads one request line into buf.  Returns its length (line NUL-terminated,
// one final '\r' removed), kTooLong, or kNoLine when the peer closed or
// failed before a newline.
constexpr size_t kNoLine = size_t(-1);
constexpr size_t kTooLong = size_t(-2);

size_t read_line(int conn, char* buf) {
  size_t held = 0;
  for (;;) {
    long n = host_socket_recv(conn, buf + held, kReadBytes - held);
    if (n <= 0) return kNoLine;
    const char* nl = static_cast<const char*>(std::memchr(buf + held, '\n', size_t(n)));
    held += size_t(n);
    if (nl != nullptr) {
      size_t len = size_t(nl - buf);
      if (len > 0 && buf[len - 1] == '\r') len--;
      if (len > kDebugLineMax) return kTooLong;
      buf[len] = '\0';
      return len;
    }
    if (held == kReadBytes) return kTooLong;
  }
}

// Posts the line and sends the reply the dispatcher completes, or the busy
// reply when none comes in time or serving ends.
void post_and_answer(int conn, const char* line, size_t len) {
  DebugServerState& s = g_debug_server;
  DebugMailbox& m = g_debug_mailbox;
  std::unique_lock<std::mutex> lock(m.lock);
  std::memcpy(m.request, line, len + 1);
  m.request_tag++;
  m.state.store(kMailboxPending);
  m.request_posted.notify_all();
  const uint32_t limit_ms = s.busy_wait_ms.load();
  const uint32_t slice = std::min(kWaitSliceMs, limit_ms);
  uint32_t waited_ms = 0;
  // Wake-ups by a signal only lead to the next check; timed-out waits count.
  while (m.state.load() != kMailboxReplied && s.running.load() == 1) {
    if (m.reply_ready.wait_for(lock, std::chrono::milliseconds(slice)) == std::cv_status::timeout) {
      waited_ms += slice;
      if (waited_ms >= limit_ms) break;
    }
  }
  if (m.state.load() == kMailboxReplied) {
    if (m.reply_length > 0) (void)debug_send_reply(conn, m.reply, m.reply_length);
    m.state.store(kMailboxIdle);
  } else {
    send_text(conn, kDebugBusyReply);
  }
}

void serve_connection(int conn) {
  DebugServerState& s = g_debug_server;
  {
    std::lock_guard<std::mutex> g(s.conn_lock);
    if (s.running.load() != 1) {
      host_socket_close(conn);
      return;
    }
    s.reading_conn = conn;
  }
  char buf[kReadBytes + 1];
  const size_t len = read_line(conn, buf);
  {
    std::lock_guard<std::mutex> g(s.conn_lock);
    s.reading_conn = -1;
  }
  if (len == kNoLine) {
    host_socket_close(conn);
    return;
  }
  char error_reply[96];
  const char* error = len == kTooLong ? kDebugErrorTooLong : debug_request_line_error(buf, len);
  if (error != nullptr) {
    std::snprintf(error_reply, sizeof error_reply, "{\"id\":0,\"ok\":false,\"error\":\"%s\"}\n", error);
    send_text(conn, error_reply);
  } else if (std::strstr(buf, "\"ping\"") != nullptr) {
    send_text(conn, kDebugPingReply);
  } else {
    post_and_answer(conn, buf, len);
  }
  close_connection(conn);
}

}  // namespace

int debug_server_io_thread() {
  host_thread_set_name("psx-dbg-io");
  DebugServerState& s = g_debug_server;
  while (s.running.load() == 1) {
    const int conn = host_socket_accept(s.listening.load());
    if (conn == kHostSocketInvalid) {
      if (s.running.load() == 0) break;
      host_sleep_ms(kAcceptRetryMs);
      continue;
    }
    serve_connection(conn);
  }
  return 0;
}

uint64_t debug_send_reply(int socket, const char* data, uint64_t length) {
  const uint64_t start = host_time_ms();
  host_socket_set_send_timeout_ms(socket, kSendTimeoutMs);
  uint64_t sent = 0;
  while (sent < length) {
    if (host_time_ms() - start > kSendTotalMs) break;
    const long n = host_socket_send(socket, data + sent, size_t(std::min(length - sent, kSendPieceBytes)));
    if (n <= 0) break;
    sent += uint64_t(n);
  }
  const uint64_t elapsed = host_time_ms() - start;
  g_debug_server.send_stall_ms.fetch_add(elapsed, std::memory_order_relaxed);
  return elapsed;
}

void debug_server_start(int32_t port) {
  DebugServerState& s = g_debug_server;
  DebugMailbox& m = g_debug_mailbox;
  if (s.io_thread.joinable()) return;
  if (port > 0) s.port = port;
  debug_output_folder_set(host_path_real(host_current_dir()));

  int error = 0;
  const int sock = host_socket_open_tcp(&error);
  if (sock == kHostSocketInvalid) {
    s.last_error = error;
    std::printf("vantorine: debug server socket() FAILED\n");
    std::fflush(stdout);
    return;
  }
  if (s.port > 65535 || !host_socket_bind_loopback(sock, uint16_t(s.port), &error)) {
    s.last_error = s.port > 65535 ? EINVAL : error;
    std::printf("vantorine: debug server bind(%d) FAILED\n", s.port);
    std::fflush(stdout);
    host_socket_close(sock);
    return;
  }
  (void)host_socket_listen(sock, kDebugListenBacklog);
  s.listening.store(sock);
  std::printf("vantorine: debug server LISTENING on 127.0.0.1:%d\n", s.port);
  std::fflush(stdout);

  start_phase_profiler();

  if (m.reply == nullptr) {
    m.reply = static_cast<char*>(std::malloc(kDebugReplyInitialBytes));
    if (m.reply != nullptr) {
      m.reply[0] = '\0';
      m.reply_capacity = kDebugReplyInitialBytes;
    }
  }
  if (m.reply == nullptr) return;  // the socket listens, but nothing accepts
  m.created.store(true, std::memory_order_release);
  s.running.store(1);
  try {
    s.io_thread = std::thread(debug_server_io_thread);
  } catch (const std::system_error&) {
    s.running.store(0);
  }
}

void debug_server_stop() {
  DebugServerState& s = g_debug_server;
  DebugMailbox& m = g_debug_mailbox;
  s.running.store(0);
  const int sock = s.listening.load();
  if (sock != kHostSocketInvalid) host_socket_shutdown_both(sock);  // wakes accept
  {
    std::lock_guard<std::mutex> g(s.conn_lock);
    if (s.reading_conn >= 0) host_socket_shutdown_read(s.reading_conn);
  }
  if (s.io_thread.joinable()) {
    {
      std::lock_guard<std::mutex> g(m.lock);
      m.reply_ready.notify_all();
    }
    s.io_thread.join();
  }
  if (sock != kHostSocketInvalid) {
    host_socket_close(sock);
    s.listening.store(kHostSocketInvalid);
  }
}

void debug_server_status(int32_t* listening, int32_t* port, int32_t* last_error) {
  const DebugServerState& s = g_debug_server;
  if (listening != nullptr) *listening = s.listening.load() != kHostSocketInvalid ? 1 : 0;
  if (port != nullptr) *port = s.port;
  if (last_error != nullptr) *last_error = s.last_error;
}

int32_t debug_server_start_from_options(int32_t cli_port, uint32_t config_port) {
  const int32_t port = cli_port >= 0 ? cli_port : int32_t(std::min<uint32_t>(config_port, 65535));
  if (port <= 0) return 0;
  debug_server_start(port);
  int32_t listening = 0;
  debug_server_status(&listening, nullptr, nullptr);
  return listening != 0 ? port : 0;
}

const std::string& debug_output_folder() { return g_debug_server.output_folder; }

void debug_output_folder_set(const std::string& folder) { g_debug_server.output_folder = folder; }
