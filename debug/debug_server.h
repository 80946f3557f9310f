// The debug server: a TCP listener on 127.0.0.1 only, its I/O thread
// "psx-dbg-io" that reads one request line per connection and sends the
// reply, and the one-slot mailbox through which the emulation thread takes
// each request at its poll points (debug_dispatch_command, debug_dispatch.h).
// The I/O thread answers a quoted "ping" and bad request lines by itself.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

constexpr int32_t kDebugDefaultPort = 4370;
constexpr size_t kDebugLineMax = 8191;               // characters of one request line
constexpr size_t kDebugRequestBytes = kDebugLineMax + 1;
constexpr uint64_t kDebugReplyInitialBytes = 65536;
constexpr uint64_t kDebugReplyMaxBytes = uint64_t(64) << 20;
constexpr int kDebugListenBacklog = 16;
constexpr uint32_t kDebugBusyWaitMs = 30000;         // a request unanswered this long gets the busy reply

// The I/O thread's own answers (each ends with a newline).
constexpr const char kDebugPingReply[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
constexpr const char kDebugBusyReply[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

enum DebugMailboxState : int32_t {
  kMailboxIdle = 0,     // nothing posted, or the last reply was sent
  kMailboxPending = 1,  // the I/O thread posted a request
  kMailboxReplied = 2,  // the dispatcher completed the reply of the posted request
};

struct DebugServerState {
  std::atomic<int> listening{-1};     // listening socket; -1 when closed
  int32_t port = kDebugDefaultPort;   // port of the last start
  int32_t last_error = 0;             // errno of a failed socket() or bind()
  std::atomic<int32_t> running{0};    // 1 while the I/O thread is to keep serving
  std::thread io_thread;              // joinable while it runs
  std::atomic<uint64_t> send_stall_ms{0};  // total ms spent in debug_send_reply (freeze dump)
  std::atomic<uint32_t> busy_wait_ms{kDebugBusyWaitMs};  // tests shorten it
  // The connection the I/O thread is reading from (-1 when none), so that a
  // stop can wake a client that connected and went silent.  Guarded by
  // conn_lock, which the I/O thread also holds to close it.
  std::mutex conn_lock;
  int reading_conn = -1;
  std::string output_folder;          // working directory at start, links resolved
};
extern DebugServerState g_debug_server;

struct DebugMailbox {
  std::mutex lock;                      // guards request, request_tag and state transitions
  std::condition_variable request_posted;  // signalled after a posting; nothing waits on it
  std::condition_variable reply_ready;     // the I/O thread waits on it for the reply
  std::atomic<bool> created{false};     // set by the first start; no server before
  char request[kDebugRequestBytes];     // one line, NUL-terminated
  // Number of the posted request.  A command completes only the request it
  // took, so a command that finishes after its client got the busy reply
  // cannot answer the next client with its reply.
  uint64_t request_tag = 0;
  std::atomic<int32_t> state{kMailboxIdle};  // DebugMailboxState; written under lock
  // The reply under construction (debug_reply_append): written by the
  // emulation thread between taking a request and publishing kMailboxReplied,
  // read by the I/O thread only after it saw kMailboxReplied under the lock.
  uint8_t capturing = 0;                // 1 while a handler runs (also the re-entry guard)
  char* reply = nullptr;                // heap, NUL-terminated
  uint64_t reply_capacity = 0;          // bytes allocated; doubles, at most kDebugReplyMaxBytes
  uint64_t reply_length = 0;            // text bytes held, without the NUL
};
extern DebugMailbox g_debug_mailbox;

// Opens the server on port (values above 0 replace the stored port; the
// default is 4370) and starts the I/O and phase profiler threads.  Failure
// shows as a closed listening socket (debug_server_status).  A start while
// the I/O thread runs does nothing.
void debug_server_start(int32_t port);
// Ends serving: a client waiting for its reply gets the busy reply, a client
// still sending is disconnected; the I/O thread is joined.
void debug_server_stop();
// Each out-parameter may be null.
void debug_server_status(int32_t* listening, int32_t* port, int32_t* last_error);
// The body of "psx-dbg-io"; returns 0 when serving ends.
int debug_server_io_thread();
// Sends length bytes (1 MiB per send, each waiting at most 2 s, the whole at
// most about 15 s); returns the milliseconds it took.  What was not sent is
// dropped.
uint64_t debug_send_reply(int socket, const char* data, uint64_t length);

// The start-up decision: --debug-port N (cli_port 0..65535, -1 when not
// given), else [runtime] debug_port above 0; a port of 0 keeps the server
// closed.  Returns the port started on, 0 when none.
int32_t debug_server_start_from_options(int32_t cli_port, uint32_t config_port);

// The folder that files written by commands are kept inside.
const std::string& debug_output_folder();
void debug_output_folder_set(const std::string& folder);
