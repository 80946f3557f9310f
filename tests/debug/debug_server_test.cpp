// The debug server over real TCP on 127.0.0.1, its dispatcher, readers and
// reply builder, the command table and the execution switches.
// Groups: the I/O thread's line handling and its own answers; busy replies
// and stop; bad request lines; argument readers; reply building; table and
// dispatch; execution switches; output-folder rule; the start decision.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/idle_skip.h"
#include "core/mem_trace.h"
#include "debug/debug_commands.h"
#include "debug/debug_dispatch.h"
#include "debug/debug_request.h"
#include "debug/debug_server.h"
#include "debug/output_path.h"
#include "devices/sio_trace.h"
#include "frontend/frame_count.h"
#include "platform/host_fs.h"
#include "platform/host_paths.h"
#include "platform/host_socket.h"
#include "platform/host_time.h"
#include "tests/support/debug_client.h"

namespace {

class DebugServer : public ::testing::Test {
 protected:
  void SetUp() override {
    debug_test_reset_mailbox();
    psx_frame_count = 0;
  }
  void TearDown() override {
    debug_server_stop();
    debug_test_reset_mailbox();
  }
};

// Waits (bounded) until the I/O thread has posted a request.
bool wait_pending() {
  for (int i = 0; i < 5000 && g_debug_mailbox.state.load() != kMailboxPending; i++) host_sleep_ms(1);
  return g_debug_mailbox.state.load() == kMailboxPending;
}

TEST_F(DebugServer, IoThreadLineHandling) {
  const uint16_t port = debug_test_start_server();
  ASSERT_NE(port, 0);
  psx_frame_count = 77;
  const DebugExchangeOptions blocked{false, false};

  // The quoted ping is the I/O thread's, with id 0, while nothing serves the
  // mailbox; so is any line holding "ping" quoted.
  EXPECT_EQ(debug_test_exchange(port, "{\"cmd\":\"ping\",\"id\":5}\n", blocked), kDebugPingReply);
  EXPECT_EQ(debug_test_exchange(port, "{\"cmd\":\"frame\",\"x\":\"ping\"}\n", blocked), kDebugPingReply);
  EXPECT_EQ(g_debug_mailbox.state.load(), kMailboxIdle);
  // The bare word reaches the ping command.
  EXPECT_EQ(debug_test_request(port, "ping"),
            "{\"id\":0,\"ok\":true,\"frame\":77,\"dispatch_miss_total\":0,\"dispatch_miss_unique\":0,"
            "\"segment_miss_total\":0}\n");

  // "\r\n" ends a line; the '\r' is not part of it.
  EXPECT_EQ(debug_test_exchange(port, "{\"cmd\":\"frame\",\"id\":3}\r\n"), "{\"id\":3,\"ok\":true,\"frame\":77}\n");
  EXPECT_EQ(debug_test_exchange(port, "frame  \r\n"), "{\"id\":0,\"ok\":true,\"frame\":77}\n");
  // No newline, then the client stops sending: nothing, and nothing posted.
  EXPECT_EQ(debug_test_exchange(port, "frame", {true, true}), "");
  EXPECT_EQ(g_debug_mailbox.state.load(), kMailboxIdle);
  // Two lines in one packet: only the first is served.
  EXPECT_EQ(debug_test_exchange(port, "{\"cmd\":\"frame\",\"id\":1}\n{\"cmd\":\"frame\",\"id\":2}\n"),
            "{\"id\":1,\"ok\":true,\"frame\":77}\n");
  // An empty line runs nothing and sends nothing.
  EXPECT_EQ(debug_test_exchange(port, "\n"), "");
}

TEST_F(DebugServer, StopWhileClientWaitsSendsBusyReply) {
  const uint16_t port = debug_test_start_server();
  ASSERT_NE(port, 0);
  std::string reply;
  std::thread client([&] { reply = debug_test_exchange(port, "frame\n", {false, false}); });
  ASSERT_TRUE(wait_pending());
  debug_server_stop();
  client.join();
  EXPECT_EQ(reply, kDebugBusyReply);
  int32_t listening = 1;
  debug_server_status(&listening, nullptr, nullptr);
  EXPECT_EQ(listening, 0);
}

TEST_F(DebugServer, StopDisconnectsAClientThatSendsNothing) {
  const uint16_t port = debug_test_start_server();
  ASSERT_NE(port, 0);
  const int s = host_socket_connect_loopback(port);
  ASSERT_NE(s, kHostSocketInvalid);
  host_sleep_ms(50);  // the I/O thread is now reading from it
  debug_server_stop();  // returns instead of waiting for the client forever
  char c;
  EXPECT_LE(host_socket_recv(s, &c, 1), 0);
  host_socket_close(s);
}

TEST_F(DebugServer, AfterBusyReplyTheNextClientGetsItsOwnReply) {
  const uint16_t port = debug_test_start_server();
  ASSERT_NE(port, 0);
  g_debug_server.busy_wait_ms = 100;
  psx_frame_count = 5;
  EXPECT_EQ(debug_test_exchange(port, "{\"cmd\":\"frame\",\"id\":1}\n", {false, false}), kDebugBusyReply);
  EXPECT_EQ(g_debug_mailbox.state.load(), kMailboxPending);  // still runs when the emulation polls
  g_debug_server.busy_wait_ms = kDebugBusyWaitMs;
  EXPECT_EQ(debug_test_request(port, "{\"cmd\":\"frame\",\"id\":2}"), "{\"id\":2,\"ok\":true,\"frame\":5}\n");

  // The stale request served after its busy reply does not leak either.
  g_debug_server.busy_wait_ms = 100;
  EXPECT_EQ(debug_test_exchange(port, "{\"cmd\":\"frame\",\"id\":3}\n", {false, false}), kDebugBusyReply);
  debug_dispatch_command();
  EXPECT_EQ(g_debug_mailbox.state.load(), kMailboxReplied);
  g_debug_server.busy_wait_ms = kDebugBusyWaitMs;
  EXPECT_EQ(debug_test_request(port, "{\"cmd\":\"frame\",\"id\":4}"), "{\"id\":4,\"ok\":true,\"frame\":5}\n");
}

TEST_F(DebugServer, BadRequestLinesGetAnErrorAndServingGoesOn) {
  const uint16_t port = debug_test_start_server();
  ASSERT_NE(port, 0);
  const std::string too_long = "{\"id\":0,\"ok\":false,\"error\":\"request too long\"}\n";
  const std::string malformed = "{\"id\":0,\"ok\":false,\"error\":\"malformed request\"}\n";
  // A line of exactly the limit is served; one byte more is refused.
  const std::string head = "{\"cmd\":\"frame\",\"id\":9,\"pad\":\"";
  const std::string at_limit = head + std::string(kDebugLineMax - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(at_limit.size(), kDebugLineMax);
  EXPECT_EQ(debug_test_request(port, at_limit), "{\"id\":9,\"ok\":true,\"frame\":0}\n");

  struct Case {
    std::string bytes;
    const std::string& reply;
  };
  const Case cases[] = {
      {head + std::string(kDebugLineMax - head.size() - 1, 'a') + "\"}\n", too_long},
      {std::string(10000, 'f') + "\n", too_long},
      {"frame" + std::string(20000, ' '), too_long},  // no newline within the limit
      {"{\"cmd\":\"frame\"\n", malformed},
      {"{\"cmd\":\"frame\"}}\n", malformed},
      {"{\"cmd\":\"fra\n", malformed},
      {"{\"cmd\":\"frame\"} x\n", malformed},
      {"{\"cmd\":\"frame\",}\n", malformed},
      {"{\"cmd\":\"frame\",\"x\":[1,2}\n", malformed},
      {"{\"cmd\":\"frame\",\"x\":\"a\\q\"}\n", malformed},
      {std::string("fr\x01" "ame\n"), malformed},
      {std::string("frame\0junk\n", 11), malformed},
      {std::string("{\"cmd\":\"frame\",\"x\":\"\x1f\"}\n"), malformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_test_exchange(port, c.bytes), c.reply) << c.bytes.substr(0, 40);
    EXPECT_EQ(g_debug_mailbox.state.load(), kMailboxIdle);
    EXPECT_EQ(debug_test_request(port, "{\"cmd\":\"frame\",\"id\":1}"), "{\"id\":1,\"ok\":true,\"frame\":0}\n");
  }
  // Well-formed objects of every kind of value pass the check.
  const char* every = "{\"cmd\":\"x\",\"a\":[1,-2.5e3,{\"b\":null}],\"c\":true,\"d\":\"\\u00e9\\\"\",\"e\":{}}";
  EXPECT_EQ(debug_request_line_error(every, std::strlen(every)), nullptr);
}

TEST(DebugReaders, Table) {
  struct Case {
    const char* line;
    const char* key;
    const char* get;  // debug_arg_get, null = absent
  };
  const Case cases[] = {
      {"{\"a\":4096}", "a", "0x1000"},
      {"{\"a\":\"4096\"}", "a", "4096"},
      {"{\"a\":010}", "a", "0xA"},
      {"{\"a\":-5}", "a", "-5"},
      {"{\"a\":true}", "a", "true"},
      {"{\"a\":0x10}", "a", "0x10"},
      {"{\"a\":99999999999999999999999}", "a", "0xFFFFFFFFFFFFFFFF"},
      {"{\"a\" :  7 }", "a", "0x7"},
      {"{\"a\":\"\"}", "a", ""},
      {"{\"b\":1}", "a", nullptr},
      // Keys are found by their first quoted occurrence, even inside a value.
      {"{\"x\":\"id\",\"id\":7}", "id", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    const char* got = debug_arg_get(c.line, c.key, out, sizeof out);
    if (c.get == nullptr) EXPECT_EQ(got, nullptr) << c.line;
    else EXPECT_STREQ(got, c.get) << c.line;
  }
  // A value longer than the buffer is cut.
  char small[4];
  EXPECT_STREQ(debug_arg_get("{\"a\":\"abcdef\"}", "a", small, sizeof small), "abc");

  EXPECT_EQ(debug_arg_int("{\"id\":\"0x10\"}", "id", 0), 16);
  EXPECT_EQ(debug_arg_int("{\"id\":\"abc\"}", "id", 0), 0);
  EXPECT_EQ(debug_arg_int("{\"id\":010}", "id", 0), 8);
  EXPECT_EQ(debug_arg_int("{\"id\":-3}", "id", 1), -3);
  EXPECT_EQ(debug_arg_int("{\"id\":99999999999}", "id", 0), INT32_MAX);
  EXPECT_EQ(debug_arg_int("{\"x\":\"id\",\"id\":7}", "id", 42), 42);

  uint32_t v = 1;
  EXPECT_TRUE(debug_arg_hex("{\"a\":4096}", "a", &v));
  EXPECT_EQ(v, 0x1000u);
  EXPECT_TRUE(debug_arg_hex("{\"a\":\"4096\"}", "a", &v));
  EXPECT_EQ(v, 0x4096u);
  EXPECT_TRUE(debug_arg_hex("{\"a\":\"0x80010000\"}", "a", &v));
  EXPECT_EQ(v, 0x80010000u);
  EXPECT_TRUE(debug_arg_hex("{\"a\":\"123456789\"}", "a", &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  v = 5;
  EXPECT_FALSE(debug_arg_hex("{\"b\":1}", "a", &v));
  EXPECT_EQ(v, 5u);
  uint64_t w = 0;
  EXPECT_TRUE(debug_arg_u64("{\"a\":\"010\"}", "a", &w));
  EXPECT_EQ(w, 8u);
  EXPECT_TRUE(debug_arg_u64("{\"a\":18446744073709551615}", "a", &w));
  EXPECT_EQ(w, UINT64_MAX);

  uint64_t lo, hi;
  uint32_t alo, ahi;
  int32_t count;
  EXPECT_EQ(debug_args_seq_window("{\"count\":5000,\"addr_lo\":\"80010000\"}", &lo, &hi, &alo, &ahi, &count), 5000);
  EXPECT_EQ(count, 2048);
  EXPECT_EQ(alo, 0x80010000u);
  EXPECT_EQ(ahi, 0xFFFFFFFFu);
  EXPECT_EQ(debug_args_seq_window("{\"count\":-4}", &lo, &hi, &alo, &ahi, &count), 1);
}

TEST_F(DebugServer, ReplyBuilder) {
  DebugMailbox& m = g_debug_mailbox;
  (void)debug_test_dispatch_line("frame");  // allocates the reply buffer
  // Outside a command, pieces vanish.
  const uint64_t held = m.reply_length;
  debug_reply_append("{\"x\":%d}", 1);
  EXPECT_EQ(m.reply_length, held);

  m.capturing = 1;
  m.reply_length = 0;
  const std::string big(100000, 'b');
  debug_reply_append("%s", big.c_str());
  EXPECT_EQ(std::string(m.reply, m.reply_length), big + "\n");

  // Near the 64 MiB cap: a piece that does not fit is dropped, a short one
  // after it is still appended.
  m.reply_length = 0;
  const std::string piece(uint64_t(60) << 20, 'p');
  debug_reply_append_text(piece.c_str());
  ASSERT_EQ(m.reply_length, piece.size() + 1);
  const std::string eight(uint64_t(8) << 20, 'e');
  debug_reply_append_text(eight.c_str());
  EXPECT_EQ(m.reply_length, piece.size() + 1);
  debug_reply_ok(3);
  EXPECT_EQ(std::string(m.reply + piece.size() + 1), "{\"id\":3,\"ok\":true}\n");
  EXPECT_LE(m.reply_capacity, kDebugReplyMaxBytes);

  // A card transaction lists at most 256 bytes each way.
  m.reply_length = 0;
  CardTransaction t{};
  t.bytes = 300;
  t.end_reason = 9;
  t.tx[255] = 0xAB;
  t.rx[0] = 0xCD;
  debug_reply_card_txn(t, true);
  const std::string r(m.reply, m.reply_length);
  size_t bytes = 0;
  for (size_t p = r.find("\"0x"); p != std::string::npos; p = r.find("\"0x", p + 1)) bytes++;
  EXPECT_EQ(bytes, 512u + 4u);  // + cmd, sector, start_func, end_func
  EXPECT_NE(r.find("\"end_reason\":\"unknown\""), std::string::npos);
  EXPECT_NE(r.find("\"0xAB\"\n],\"rx\":[\n\"0xCD\""), std::string::npos);
  m.capturing = 0;
}

TEST_F(DebugServer, TableAndDispatch) {
  const char* const expected[] = {"data_shards", "vsync_query_hle", "warm_cd_route", "idle_skip", "lockstep",
                                  "lockstep_func", "ping", "xlate", "game_options", "frame", "kernel_bless"};
  size_t n = 0;
  for (const DebugCommandRow* row = kDebugCommandTable; row->name != nullptr; row++, n++) {
    ASSERT_LT(n, std::size(expected));
    EXPECT_STREQ(row->name, expected[n]);
    EXPECT_EQ(debug_command_find(row->name), row);
  }
  EXPECT_EQ(n, std::size(expected));

  EXPECT_EQ(debug_test_dispatch_line("{\"cmd\":\"nope\",\"id\":12}"),
            "{\"id\":12,\"ok\":false,\"error\":\"unknown command\"}\n");
  EXPECT_EQ(debug_test_dispatch_line("PING"), "{\"id\":0,\"ok\":false,\"error\":\"unknown command\"}\n");
  EXPECT_EQ(debug_test_dispatch_line("zzz_not_a_command"),
            "{\"id\":0,\"ok\":false,\"error\":\"unknown command\"}\n");
  // A bare name is cut to 63 characters before its trailing blanks go.
  EXPECT_EQ(debug_test_dispatch_line("frame" + std::string(65, ' ') + "x"), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
  // frame twice in one frame answers the same number.
  psx_frame_count = 41;
  EXPECT_EQ(debug_test_dispatch_line("frame"), debug_test_dispatch_line("frame"));
  // The memory-access trace is suspended only while the handler runs.
  EXPECT_EQ(g_memtrace.suspend_depth, 0u);
}

TEST_F(DebugServer, ExecutionSwitches) {
  psx_idle_skip_set_switch(1);
  const std::string on = debug_test_dispatch_line("{\"cmd\":\"idle_skip\",\"enable\":2}");
  EXPECT_NE(on.find("\"enabled\":1,"), std::string::npos) << on;
  EXPECT_NE(debug_test_dispatch_line("{\"cmd\":\"idle_skip\",\"enable\":-1}").find("\"enabled\":1,"),
            std::string::npos);
  EXPECT_NE(debug_test_dispatch_line("{\"cmd\":\"idle_skip\",\"enable\":0}").find("\"enabled\":0,"),
            std::string::npos);

  psx_lockstep_block_window(7, 9);
  EXPECT_NE(debug_test_dispatch_line("{\"cmd\":\"lockstep\",\"lo\":100}").find("\"window\":[7,9]"),
            std::string::npos);
  const std::string ls = debug_test_dispatch_line("{\"cmd\":\"lockstep\",\"lo\":100,\"hi\":200,\"id\":4}");
  EXPECT_EQ(ls.rfind("{\"id\":4,\"ok\":true,\"lockstep\":{", 0), 0u) << ls;
  EXPECT_NE(ls.find("\"window\":[100,200]"), std::string::npos) << ls;
  EXPECT_NE(debug_test_dispatch_line("{\"cmd\":\"lockstep_func\",\"lo\":1,\"hi\":2}").find("\"window\":[1,2]"),
            std::string::npos);

  // Every reply is one well-formed object followed by its newline; the warm
  // route's format adds an empty line.
  const char* const commands[] = {"data_shards", "vsync_query_hle", "idle_skip", "lockstep", "lockstep_func",
                                  "ping", "xlate", "game_options", "frame", "kernel_bless"};
  for (const char* c : commands) {
    const std::string r = debug_test_dispatch_line(std::string("{\"cmd\":\"") + c + "\"}");
    ASSERT_FALSE(r.empty()) << c;
    EXPECT_EQ(r.back(), '\n') << c;
    EXPECT_EQ(debug_request_line_error(r.data(), r.size() - 1), nullptr) << r;
  }
  const std::string warm = debug_test_dispatch_line("{\"cmd\":\"warm_cd_route\",\"enable\":0}");
  EXPECT_EQ(warm.substr(warm.size() - 2), "\n\n");
  EXPECT_NE(warm.find("\"armed\":0,"), std::string::npos);
  EXPECT_NE(warm.find("\"active_route\":-1,"), std::string::npos);
  EXPECT_NE(debug_test_dispatch_line("{\"cmd\":\"xlate\"}").find("\"xlate\":{\"lang\""), std::string::npos);
}

TEST(DebugTexts, EscapedEchoes) {
  char out[64];
  EXPECT_EQ(debug_json_escape(out, sizeof out, "a\"b\\c\x01"), 13u);
  EXPECT_STREQ(out, "a\\\"b\\\\c\\u0001");
  // An escape that does not fit is left out whole.
  char small[4];
  debug_json_escape(small, sizeof small, "ab\"");
  EXPECT_STREQ(small, "ab");
}

TEST(DebugOutputPath, StaysInsideTheOutputFolder) {
  const char* tmp = std::getenv("VT_TEST_TMP");
  std::string base = host_path_join(tmp != nullptr ? tmp : "/tmp", "debug_output_path");
  std::string error;
  ASSERT_TRUE(host_mkdir_p(base + "/out/sub", &error)) << error;
  ASSERT_TRUE(host_mkdir_p(base + "/elsewhere", &error)) << error;
  const std::string root = host_path_real(base + "/out");
  debug_output_folder_set(root);
  (void)host_file_remove((root + "/away").c_str());
  (void)host_file_remove((root + "/dangling").c_str());
  (void)host_file_remove((root + "/inner").c_str());
  ASSERT_EQ(symlink((base + "/elsewhere").c_str(), (root + "/away").c_str()), 0);
  ASSERT_EQ(symlink((base + "/nothing").c_str(), (root + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/inner").c_str()), 0);

  struct Case {
    const char* path;
    bool allowed;
  };
  const Case cases[] = {
      {"sub/x.png", true},       {"x.png", true},          {"new/dir/x.png", true}, {"a/../x.png", true},
      {"inner/x.png", true},     {"/tmp/x.png", false},    {"a/../../x", false},    {"..", false},
      {"away/x.png", false},     {"away", false},          {"dangling", false},     {"sub/../../out/x", false},
  };
  for (const Case& c : cases) {
    std::string resolved = "unchanged";
    const char* e = debug_output_path(c.path, &resolved);
    if (c.allowed) {
      EXPECT_EQ(e, nullptr) << c.path;
      EXPECT_EQ(resolved, root + "/" + c.path);
    } else {
      EXPECT_STREQ(e, kDebugErrorOutsideOutput) << c.path;
      EXPECT_EQ(resolved, "unchanged");
    }
  }
}

TEST_F(DebugServer, StartDecision) {
  const uint16_t port = debug_test_free_port();
  ASSERT_NE(port, 0);
  EXPECT_EQ(debug_server_start_from_options(-1, 0), 0);
  EXPECT_EQ(debug_server_start_from_options(0, port), 0);  // an explicit 0 keeps it closed
  int32_t listening = 1;
  debug_server_status(&listening, nullptr, nullptr);
  EXPECT_EQ(listening, 0);
  EXPECT_EQ(debug_server_start_from_options(-1, port), port);
  EXPECT_EQ(debug_test_exchange(port, "\"ping\"\n", {false, false}), kDebugPingReply);
  debug_server_stop();
  EXPECT_EQ(debug_server_start_from_options(port, 1), port);
  int32_t reported = 0;
  debug_server_status(nullptr, &reported, nullptr);
  EXPECT_EQ(reported, port);
  debug_server_stop();

  // A port another socket listens on: bind fails, the error is kept.
  const int other = host_socket_open_tcp(nullptr);
  ASSERT_TRUE(host_socket_bind_loopback(other, port, nullptr));
  ASSERT_TRUE(host_socket_listen(other, 1));
  EXPECT_EQ(debug_server_start_from_options(port, 0), 0);
  int32_t error = 0;
  debug_server_status(&listening, nullptr, &error);
  EXPECT_EQ(listening, 0);
  EXPECT_NE(error, 0);
  host_socket_close(other);
}

}  // namespace
