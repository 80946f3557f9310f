// The real executable started with --debug-port N, headless: the port
// answers ping and frame while the guest runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "platform/host_time.h"
#include "tests/support/debug_client.h"

extern char** environ;

namespace {

// The main routine starts the server at its start step, but with no BIOS
// image beside the executable the start ends before it, and the test BIOS
// of the start-up tests finishes at once; the open BIOS image, which keeps
// the guest running, turns this on.
constexpr bool kMainStartsDebugServer = false;

// Sends line and reads the reply without serving any mailbox here: the
// child's emulation thread serves it.
std::string ask(uint16_t port, const std::string& line) {
  return debug_test_exchange(port, line + "\n", {false, false});
}

TEST(DebugPortEndToEnd, HeadlessExecutableAnswersPingAndFrame) {
  if (!kMainStartsDebugServer) GTEST_SKIP() << "needs a BIOS image that keeps the guest running (the open image)";
  const uint16_t port = debug_test_free_port();
  ASSERT_NE(port, 0);
  const std::string port_text = std::to_string(port);
  const char* argv[] = {VT_GAME_EXE, "--headless", "--debug-port", port_text.c_str(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, VT_GAME_EXE, nullptr, nullptr, const_cast<char**>(argv), environ), 0);

  std::string pong;
  for (int i = 0; i < 200 && pong.empty(); i++) {
    pong = ask(port, "\"ping\"");
    if (pong.empty()) host_sleep_ms(50);
  }
  EXPECT_EQ(pong, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
  // The bare words go through the mailbox to the emulation thread.
  EXPECT_EQ(ask(port, "ping").rfind("{\"id\":0,\"ok\":true,\"frame\":", 0), 0u);
  EXPECT_EQ(ask(port, "{\"cmd\":\"frame\",\"id\":7}").rfind("{\"id\":7,\"ok\":true,\"frame\":", 0), 0u);

  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace
