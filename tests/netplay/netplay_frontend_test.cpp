// The netplay options from the environment, the failed-start line, quitting
// with a match-end reason (in a child, since it exits) and the split-view
// aspect policy.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/config_layers.h"
#include "core/run_loop.h"
#include "netplay/netplay_frontend.h"
#include "netplay/netplay_profile.h"
#include "stubs/netplay_stand_ins.h"

namespace {

const char* const kNetVariables[] = {"PSX_NETPLAY", "PSX_NET_SLOT", "PSX_NET_SLOTS", "PSX_NET_INPUT_PLAYER",
                                     "PSX_NET_DELAY", "PSX_NET_PREDICTION", "PSX_NET_SESSION_ID", "PSX_NET_BIND",
                                     "PSX_NET_PEER", "PSX_NET_TRANSPORT", "PSX_NET_FORCE_TURN", "PSX_NET_MODE",
                                     "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES"};

NetplayOptions options_with(const char* name, const char* value) {
  for (const char* v : kNetVariables) unsetenv(v);
  if (name != nullptr) setenv(name, value, 1);
  NetplayOptions o;
  std::memset(&o, 0x5A, sizeof o);
  psx_netplay_default_options(&o);
  netplay_env_options(&o);
  return o;
}

TEST(NetplayOptions, DefaultsAndEnvironment) {
  NetplayOptions d = options_with(nullptr, nullptr);
  EXPECT_EQ(d.enabled, 0);
  EXPECT_EQ(d.slot, 0);
  EXPECT_EQ(d.host_spectates, 0);
  EXPECT_EQ(d.slots, 2);
  EXPECT_EQ(d.input_player, -1);
  EXPECT_EQ(d.delay, 2);
  EXPECT_EQ(d.prediction, 4);
  EXPECT_EQ(d.force_turn, 0);
  EXPECT_EQ(d.transport, 0);
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.guest_memcard, 0);
  EXPECT_STREQ(d.settings_fingerprint, "");
  EXPECT_EQ(d.session_id, 1u);
  EXPECT_STREQ(d.bind, "0.0.0.0:7777");
  EXPECT_STREQ(d.peer, "");

  struct Row {
    const char* name;
    const char* value;
    int32_t NetplayOptions::*field;
    int32_t want;
  };
  const Row rows[] = {
      {"PSX_NETPLAY", "1", &NetplayOptions::enabled, 1},
      {"PSX_NETPLAY", "0", &NetplayOptions::enabled, 0},
      {"PSX_NETPLAY", "", &NetplayOptions::enabled, 0},
      {"PSX_NET_SLOT", "-3xyz", &NetplayOptions::slot, -3},
      {"PSX_NET_SLOTS", "40", &NetplayOptions::slots, 40},  // bounded later, by the slot check
      {"PSX_NET_DELAY", "", &NetplayOptions::delay, 2},
      {"PSX_NET_MODE", "rb", &NetplayOptions::mode, 1},
      {"PSX_NET_MODE", "rollback", &NetplayOptions::mode, 1},
      {"PSX_NET_MODE", "RB", &NetplayOptions::mode, 0},
      {"PSX_NET_MODE", "rollback2", &NetplayOptions::mode, 0},
      {"PSX_NET_TRANSPORT", "ICE", &NetplayOptions::transport, 1},
      {"PSX_NET_TRANSPORT", "lan", &NetplayOptions::transport, 2},
      {"PSX_NET_TRANSPORT", "Lan", &NetplayOptions::transport, 0},
      {"PSX_NET_FORCE_TURN", "0", &NetplayOptions::force_turn, 0},
      {"PSX_NET_FORCE_TURN", "yes", &NetplayOptions::force_turn, 1},
      {"PSX_NET_GUEST_MEMCARD", "2", &NetplayOptions::guest_memcard, 1},
      {"PSX_NET_HOST_SPECTATES", "0", &NetplayOptions::host_spectates, 0},
  };
  for (const Row& r : rows) {
    NetplayOptions o = options_with(r.name, r.value);
    EXPECT_EQ(o.*r.field, r.want) << r.name << "=\"" << r.value << "\"";
  }

  EXPECT_EQ(options_with("PSX_NET_SESSION_ID", "4294967295").session_id, 4294967295u);
  EXPECT_STREQ(options_with("PSX_NET_BIND", "").bind, "0.0.0.0:7777");
  EXPECT_EQ(options_with("PSX_NET_BIND", std::string(100, 'b').c_str()).bind, std::string(63, 'b'));
  EXPECT_EQ(options_with("PSX_NET_PEER", std::string(64, 'p').c_str()).peer, std::string(63, 'p'));
  psx_netplay_default_options(nullptr);
  netplay_env_options(nullptr);
}

TEST(NetplayOptions, ProfileWithoutRollbackForcesDelayMode) {
  static const TitleNetplayProfile kNoRollback{"Game", "game", 0, 1, 0, 0, nullptr, nullptr, 0,
                                               nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(psx_netprofile_register(&kNoRollback), 1);
  EXPECT_EQ(options_with("PSX_NET_MODE", "rollback").mode, 0);
}

TEST(NetplayStartFailure, ReportLine) {
  NetplayOptions o = options_with("PSX_NET_PEER", "10.0.0.2:7000");
  o.slot = 1;
  testing::internal::CaptureStderr();
  psx_netfront_report_start_failure(-3, &o);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vantorine: netplay start failed (-3) \xE2\x80\x94 This build has no netplay: it was built without the "
            "netplay library. (slot=1 bind=0.0.0.0:7777 peer=10.0.0.2:7000)\n");
}

struct ChildResult {
  int code = -1;
  std::string err;
};

// Quits with the key in a child (present mode on) and collects its exit code
// and standard error.
ChildResult quit_in_child(const char* key, uint32_t mismatch_tick) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    g_stub_rb_boot_mismatch_tick = mismatch_tick;
    psx_netplay_present_mode = 1;
    // The child's last words: what the quit left behind, just before exit.
    std::atexit([] {
      const char* text = psx_netfront_quit_text();
      std::fprintf(stderr, "[present=%d swaps=%u text=%s origin=%s]\n", psx_netplay_present_mode,
                   g_stub_video_aspect.swap_applies, text != nullptr ? "set" : "none", psx_run_exit_origin());
    });
    psx_app_quit_with_reason(key);
  }
  close(fds[1]);
  ChildResult r;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(NetplayQuit, ReasonTextsAndExitCode) {
  struct Row {
    const char* key;
    uint32_t tick;
    const char* err;
  } rows[] = {
      {"netplay_peer_disconnect", 5,
       "vantorine: The match ended: the players' consoles started differently (different BIOS image or boot "
       "settings).\n[present=0 swaps=1 text=set origin=netplay_boot_mismatch]\n"},
      {"netplay_peer_disconnect", 0,
       "vantorine: The match ended: the other player left or stopped responding.\n[present=0 swaps=1 text=set origin=netplay_peer_disconnect]\n"},
      {"netplay_escape", 5, "[present=0 swaps=1 text=none origin=netplay_escape]\n"},
      {nullptr, 0, "[present=0 swaps=1 text=none origin=unknown]\n"},
  };
  for (const Row& r : rows) {
    ChildResult c = quit_in_child(r.key, r.tick);
    EXPECT_EQ(c.code, 0) << (r.key ? r.key : "null");
    EXPECT_EQ(c.err, r.err) << (r.key ? r.key : "null");
  }
}

TEST(NetplayAspectPolicy, SplitViewAspects) {
  struct Row {
    const char* name;
    int flag, layout, type;
    uint32_t start_w, start_h;
    int native_on;
    uint32_t w, h;
    int adaptive;
    const char* out;
  } rows[] = {
      {"netplay off", 0, 1, 2, 4, 3, 0, 4, 3, 0, ""},
      {"not the split layout", 1, 0, 2, 4, 3, 0, 4, 3, 0, ""},
      {"no split aspect type", 1, 1, 0, 4, 3, 0, 4, 3, 0, ""},
      {"16:9", 1, 1, 1, 4, 3, 1, 16, 9, 0, "vantorine: mod selected fixed display aspect 16:9\n"},
      {"21:9", 1, 1, 2, 4, 3, 1, 21, 9, 0, "vantorine: mod selected fixed display aspect 21:9\n"},
      {"adaptive", 1, 1, 3, 4, 3, 1, 16, 9, 1,
       "vantorine: mod selected fixed display aspect 16:9\n"
       "vantorine: mod selected adaptive display aspect (initial 16:9, range 4:3 through 21:9)\n"},
      {"fixed at 21:9", 1, 1, 4, 42, 18, 1, 21, 9, 0, "vantorine: mod selected fixed display aspect 21:9\n"},
      {"fixed elsewhere", 1, 1, 4, 4, 3, 1, 16, 9, 0, "vantorine: mod selected fixed display aspect 16:9\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    psx_netplay_split_layout = r.layout;
    psx_netplay_split_aspect_type = r.type;
    g_stub_video_aspect = StubVideoAspect{};
    g_stub_video_aspect.w = r.start_w;
    g_stub_video_aspect.h = r.start_h;
    g_stub_ws_native = StubWsNative{1, 7, 0};
    testing::internal::CaptureStdout();
    psx_netfront_aspect_policy(r.flag);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
    EXPECT_EQ(g_stub_ws_native.calls, 1u);
    EXPECT_EQ(g_stub_ws_native.on, r.native_on);
    EXPECT_EQ(g_stub_ws_native.player, r.native_on ? -1 : 0);  // no local player without a library
    EXPECT_EQ(g_stub_video_aspect.w, r.w);
    EXPECT_EQ(g_stub_video_aspect.h, r.h);
    EXPECT_EQ(g_stub_video_aspect.adaptive, r.adaptive);
    if (r.adaptive) {
      EXPECT_EQ(g_stub_video_aspect.max_w, 21u);
      EXPECT_EQ(g_stub_video_aspect.max_h, 9u);
    }
  }
}

}  // namespace
