// The main routine, run as a player runs it: the real vantorine-game started
// as a child process from a copied executable folder (the test BIOS image as
// its open BIOS image), with a title folder and a disc made by the tests.
// Cases: the information switches; a full headless start (lines in order,
// exit trace, a memory-card frame the BIOS wrote through SIO0 in the card
// file after exit); failed and lenient starts with their lines and codes.
// In the test's own process: the orders start-up keeps, seen through the
// stand-ins, and the two shutdown paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_main.h"
#include "app/file_locations.h"
#include "audio/audio_resampler.h"
#include "audio/host_audio.h"
#include "core/dispatch.h"
#include "core/memory_map.h"
#include "core/run_loop.h"
#include "devices/memcard.h"
#include "devices/root_counters.h"
#include "platform/host_process.h"
#include "platform/host_thread.h"
#include "frontend/present_step.h"
#include "platform/sdl_host.h"
#include "stubs/stub_calls.h"
#include "tests/support/debug_client.h"
#include "tests/support/disc_builder.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCardFrame = 0x40;  // the frame startup_rom.s writes

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A minimal PS-X EXE: header, then 2048 bytes of text at 0x80010000.
std::vector<uint8_t> small_exe() {
  std::vector<uint8_t> exe(4096, 0);
  std::memcpy(exe.data(), "PS-X EXE", 8);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(exe.data() + at, &v, 4); };
  put(0x10, 0x80010000u);  // entry
  put(0x18, 0x80010000u);  // load address
  put(0x1C, 2048);         // size
  return exe;
}

// The test BIOS image: startup_rom at the reset vector, mini_bios at ROM
// offset 0x10000 with its length and the trampoline word before it.  With
// spin, the program is "b ." instead: the guest runs until stopped.
std::vector<uint8_t> test_bios_image(bool spin = false) {
  std::vector<uint8_t> rom(0x80000, 0);
  GuestProgram boot = load_guest_program("startup_rom");
  GuestProgram bios = load_guest_program("mini_bios");
  if (spin) bios.bytes = {0xFF, 0xFF, 0x00, 0x10, 0, 0, 0, 0};
  std::memcpy(rom.data(), boot.bytes.data(), boot.bytes.size());
  std::memcpy(rom.data() + 0x10000, bios.bytes.data(), bios.bytes.size());
  uint32_t length = uint32_t((bios.bytes.size() + 3) & ~size_t(3));
  uint32_t tramp = 0x08000000u | ((bios.symbol("tramp_target") >> 2) & 0x03FFFFFFu);
  std::memcpy(rom.data() + 0xFFFC, &length, 4);
  std::memcpy(rom.data() + 0xFFF8, &tramp, 4);
  return rom;
}

struct RunResult {
  int code;
  std::string out, err;
};

// A copied executable folder E (with bios/openbios.bin), a title folder
// "run" that is the working folder, and a disc.
struct StartupFixture : ::testing::Test {
  std::string root, exe_dir, run_dir;
  void SetUp() override {
    root = test_temp_dir();
    exe_dir = root + "/E";
    run_dir = root + "/run";
    fs::create_directories(exe_dir + "/bios");
    fs::create_directories(run_dir);
    fs::copy_file(VT_GAME_EXE, exe_dir + "/vantorine-game");
    std::vector<uint8_t> rom = test_bios_image();
    test_write_file(exe_dir + "/bios/openbios.bin", rom.data(), rom.size());
    write_game_toml("[game]\nid = \"SLUS-00000\"\n");
  }
  void write_game_toml(const std::string& text) { test_write_file(run_dir + "/game.toml", text.data(), text.size()); }
  std::string make_disc(const std::string& serial_file) {
    std::vector<uint8_t> exe = small_exe();
    BuiltIso iso = test_build_iso(
        {{"SYSTEM.CNF", bytes("BOOT = cdrom:\\" + serial_file + ";1\r\n")}, {serial_file, exe}}, "TESTDISC");
    std::string path = root + "/disc.iso";
    test_write_file(path, iso.image.data(), iso.image.size());
    return path;
  }
  RunResult run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), exe_dir + "/vantorine-game");
    HostProcessOptions o;
    o.cwd = run_dir;
    o.stdout_path = root + "/out.txt";
    o.stderr_path = root + "/err.txt";
    o.env_set = env;
    o.env_unset = {"APPIMAGE", "PSX_NETPLAY", "PSX_BIOS_HLE", "PSX_IDLE_SKIP", "PSX_GUEST_CYCLE_SCALE"};
    std::string error;
    int code = host_process_run(args, o, &error);
    EXPECT_GE(code, 0) << error;
    return {code, read_text(o.stdout_path), read_text(o.stderr_path)};
  }
};

// Each expected line appears, in this order, as a whole line or a prefix.
void expect_lines_in_order(const std::string& text, const std::vector<std::string>& expected) {
  std::vector<std::string> lines = lines_of(text);
  size_t at = 0;
  for (const std::string& e : expected) {
    while (at < lines.size() && lines[at].rfind(e, 0) != 0) at++;
    ASSERT_LT(at, lines.size()) << "missing or out of order: " << e << "\n--- output:\n" << text;
    at++;
  }
}

TEST_F(StartupFixture, InformationSwitches) {
  RunResult v = run({"--version", "--headless"});
  EXPECT_EQ(v.code, 0);
  ASSERT_EQ(lines_of(v.out).size(), 1u) << v.out;
  EXPECT_EQ(v.out.rfind("PS1_DORVASK_BUILD:", 0), 0u);
  EXPECT_EQ(v.out.size(), std::strlen("PS1_DORVASK_BUILD:") + 64 + 1);

  std::string ini = "aspect=16:9\nfill=1\n";
  test_write_file(exe_dir + "/dorvask-port.ini", ini.data(), ini.size());
  RunResult s = run({"--settings-info"});
  EXPECT_EQ(s.code, 0);
  expect_lines_in_order(s.out, {"PS1_DORVASK_BUILD:", "PS1_PGXP_HOOKS:1", "PS1_NATIVE_SETTINGS:1",
                                "port_ini=" + exe_dir + "/dorvask-port.ini", "aspect=16:9", "fill=1",
                                "PS1_DORVASK_FILL_SCREEN=1"});

  RunResult a = run({"--audit-mod-plugins", "--headless"});
  EXPECT_EQ(a.code, 1);
  expect_lines_in_order(a.out, {"vantorine: identity ", "mod plugin audit: 0 manifest(s), 0 declared id(s), 0 registered id(s)",
                                "mod plugin audit: FAIL"});
  EXPECT_FALSE(fs::exists(run_dir + "/psx_cps_exit_trace.json")) << "information switches start nothing";
}

TEST_F(StartupFixture, FullHeadlessStartRunsTheBiosAndKeepsTheCard) {
  std::string disc = make_disc("SLUS_000.00");
  RunResult r = run({"--headless", "--disc", disc});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  expect_lines_in_order(r.out, {
      "PS1_DORVASK_BUILD:",
      "PS1_PGXP_HOOKS:1",
      "PS1_NATIVE_SETTINGS:1",
      "vantorine: identity build=",
      "vantorine: disc " + disc + ": serial SLUS-00000, region NTSC-U, 1 track(s)",
      "vantorine: EXE disc:SLUS_000.00: entry 0x80010000 gp 0x00000000 load 0x80010000+0x800",
      "DORVASK_PRECISION geometry=0 perspective=0 cpu_tracking=0 culling=0",
      "DORVASK_DISPLAY width=0 height=0 fullscreen=0",
      "DORVASK_RENDERER geometry=0 renderer=software scale=1 hd_active=0 hd_replacements=0 hd_dump=0 hd_count=0",
      "vantorine: bios_backend=",
      "vantorine: run loop returned at pc=0x00000000 (stop requested 0)",
  });
  EXPECT_EQ(r.err.find("disc warning"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(run_dir + "/psx_cps_exit_trace.json"),
            "{\"reason\":\"run_loop_returned\",\"pc\":\"0x00000000\",\"stop_requested\":0,\"frame\":0,"
            "\"slice\":{\"enabled\":0,\"exit_addr\":\"0x00000000\",\"exit_reason\":0,\"iterations\":0,"
            "\"resumable\":0,\"forced_page\":0,\"static_range\":0,\"interrupt_taken\":0}}\n");
  // The frame the BIOS wrote through SIO0 reached the card file at shutdown.
  std::string card = read_text(exe_dir + "/memcards/card1.mcd");
  ASSERT_EQ(card.size(), kCardBytes);
  for (uint32_t i = 0; i < kCardFrameBytes; i++)
    ASSERT_EQ(uint8_t(card[kCardFrame * kCardFrameBytes + i]), uint8_t(i * 7 + 3)) << "byte " << i;
  // The disc given with --disc is remembered for the next start.
  EXPECT_EQ(read_text(exe_dir + "/disc.cfg"), disc + "\n");
}

struct CaseRow {
  const char* name;
  std::vector<std::string> args;  // "@disc" = a disc of another title's serial
  const char* game_toml;          // null = the fixture's
  bool remove_bios;
  std::vector<std::string> env;
  int code;
  const char* line;               // expected at the start of a line of either stream
};

TEST_F(StartupFixture, FailedAndLenientStarts) {
  const CaseRow rows[] = {
      {"malformed game.toml", {"--headless"}, "[game\nid = 1\n", false, {}, 1, "vantorine: failed to load --game "},
      {"unreadable explicit disc", {"--headless", "--disc", "@missing"}, nullptr, false, {}, 1,
       "vantorine: cannot use disc image "},
      {"missing BIOS file", {"--headless"}, nullptr, true, {}, 1, "FATAL: cannot open BIOS file: "},
      {"switch without a value", {"--headless", "--disc"}, nullptr, false, {}, 1,
       "vantorine: option --disc needs a value"},
      {"unknown switch", {"--headless", "--frobnicate"}, nullptr, false, {}, 0,
       "vantorine: unknown option --frobnicate ignored"},
      {"disc of another serial", {"--headless", "--disc", "@disc"}, nullptr, false, {}, 0,
       "vantorine: disc warning: expected SLUS-00000, found SLES-12345; the game may not run correctly"},
      {"unusable BIOS file", {"--headless", "--bios", "@game.toml"}, nullptr, false, {}, 0,
       "vantorine: BIOS "},
      {"BIOS HLE asked for", {"--headless"}, nullptr, false, {"PSX_BIOS_HLE=1"}, 0,
       "vantorine: bios_hle kernel-call tier unavailable on ? (no DeliverEvent anchor); kernel calls stay LLE"},
      {"HD texture pack that does not open", {"--headless"}, nullptr, false,
       {"PS1_DORVASK_HD_TEXTURE_ROOT=/nonexistent/pack", "PS1_DORVASK_HD_REPLACEMENTS=1"}, 0,
       "DORVASK_TEXTURES failed: "},
      {"memory-card folder that cannot be made", {"--headless", "--memcard-dir", "/proc/no-cards"}, nullptr, false,
       {}, 0, "vantorine: cannot create --memcard-dir /proc/no-cards: "},
      {"netplay without a verified disc", {"--headless"}, nullptr, false, {"PSX_NETPLAY=1"}, 1,
       "vantorine: netplay refused \xE2\x80\x94 disc TOC not verified"},
      {"netplay start", {"--headless", "--disc", "@disc"}, nullptr, false, {"PSX_NETPLAY=1"}, 1,
       "vantorine: netplay start failed (-1) \xE2\x80\x94 This build has no netplay: it was built without the "
       "netplay library. (slot=0 bind=0.0.0.0:7777 peer=)"},
  };
  for (const CaseRow& row : rows) {
    SCOPED_TRACE(row.name);
    write_game_toml(row.game_toml != nullptr ? row.game_toml : "[game]\nid = \"SLUS-00000\"\n");
    std::vector<uint8_t> rom = test_bios_image();
    if (row.remove_bios) fs::remove(exe_dir + "/bios/openbios.bin");
    else test_write_file(exe_dir + "/bios/openbios.bin", rom.data(), rom.size());
    fs::remove(exe_dir + "/disc.cfg");
    std::vector<std::string> args;
    for (const std::string& a : row.args) {
      if (a == "@disc") args.push_back(make_disc("SLES_123.45"));
      else if (a == "@missing") args.push_back(root + "/no-such.iso");
      else if (a == "@game.toml") args.push_back(run_dir + "/game.toml");
      else args.push_back(a);
    }
    RunResult r = run(args, row.env);
    EXPECT_EQ(r.code, row.code) << r.out << r.err;
    bool found = false;
    for (const std::string& l : lines_of(r.out + r.err)) found = found || l.rfind(row.line, 0) == 0;
    EXPECT_TRUE(found) << "expected \"" << row.line << "\" in:\n" << r.out << r.err;
  }
}

// ---- In the test's own process ----

// Runs the main routine here, with the executable folder fixed to E.
int run_in_process(const std::string& exe_dir, std::vector<std::string> args) {
  AppPathInputs in{exe_dir, true, false, "", "", "", "/nonexistent", "/tmp"};
  app_paths_fix_for_tests(app_paths_compute(in));
  args.insert(args.begin(), exe_dir + "/vantorine-game");
  static std::vector<const char*> argv;
  argv.clear();
  for (const std::string& a : args) argv.push_back(a.c_str());
  struct Call {
    int argc;
    const char* const* argv;
  } call{int(argv.size()), argv.data()};
  return host_run_on_guest_main_thread(
      [](void* p) {
        auto* c = static_cast<Call*>(p);
        return psx_app_main(c->argc, c->argv);
      },
      &call);
}

size_t index_of(const std::vector<std::string>& log, const std::string& entry) {
  for (size_t i = 0; i < log.size(); i++)
    if (log[i] == entry) return i;
  ADD_FAILURE() << "not called: " << entry;
  return log.size();
}

TEST_F(StartupFixture, OrdersSeenThroughTheStandIns) {
  ASSERT_EQ(chdir(run_dir.c_str()), 0);
  stub_call_log().clear();
  ASSERT_EQ(run_in_process(exe_dir, {"--headless"}), 0);
  const std::vector<std::string> log = stub_call_log();
  // The BIOS ran interpreted from the reset vector: the program it started
  // took its timer interrupts and thread switches to the end.
  GuestProgram bios = load_guest_program("mini_bios");
  uint32_t v = 0;
  ASSERT_EQ(psx_mem_peek32(bios.symbol("irq_count"), &v), 1);
  EXPECT_GE(v, 3u);
  const uint32_t order[] = {0x10, 0x20, 0x11, 0x12, 0x21};
  for (uint32_t i = 0; i < 5; i++) {
    ASSERT_EQ(psx_mem_peek32(bios.symbol("log") + 4 * i, &v), 1);
    EXPECT_EQ(v, order[i]) << "log[" << i << "]";
  }
  // Mod effects are reset before the mods start, and the bank permission is
  // given again after it.
  EXPECT_LT(index_of(log, "mod_effects_reset"), index_of(log, "psx_mods_start"));
  EXPECT_LT(index_of(log, "psx_mod_set_bank_semi_batch 0"), index_of(log, "psx_mods_start"));
  EXPECT_EQ(log[index_of(log, "psx_mods_start") + 1], "psx_mod_set_bank_semi_batch 0");
  EXPECT_LT(index_of(log, "psx_mods_start"), index_of(log, "psx_mods_enable_disc_plan"));
  // Headless: the audio hooks run without a stream.
  EXPECT_EQ(g_spu_sample_events.hook, &psx_audio_device_event);
  EXPECT_EQ(g_host_audio.host_rate, 0);
  // Shutdown: overlay work, then the cards are written before the rest go.
  EXPECT_LT(index_of(log, "psx_overlay_capture_flush"), index_of(log, "psx_rb_session_stop"));
  EXPECT_EQ(g_cards.slot[0].dirty, 0);

  // A second shutdown does nothing.
  size_t before = stub_call_log().size();
  psx_app_shutdown();
  EXPECT_EQ(stub_call_log().size(), before);

  // The session teardown: cards, rollback, netplay, then the library's
  // shutdown answer.
  stub_call_log().clear();
  EXPECT_EQ(psx_app_teardown_session(), -1);
  EXPECT_EQ(stub_call_log(), (std::vector<std::string>{"psx_rb_session_stop"}));
}

TEST_F(StartupFixture, GameOptionsAreWrittenWhenTheGameStarts) {
  ASSERT_EQ(chdir(run_dir.c_str()), 0);
  // The game starts where the BIOS jumps to the copied program.
  write_game_toml("[game]\nid = \"SLUS-00000\"\nentry_pc = 0x801C0000\n");
  std::string options =
      "format_version = 1\n"
      "[[option]]\ntitle = \"SLUS-00000\"\nname = \"difficulty\"\naddr = 0x80100000\nsize = 2\n"
      "min = 0\nmax = 3\nvalue = 2\n"
      "[[option]]\ntitle = \"SLUS-99999\"\nname = \"other title\"\naddr = 0x80100004\nsize = 4\n"
      "min = 0\nmax = 9\nvalue = 7\n";
  test_write_file(exe_dir + "/game_options.toml", options.data(), options.size());
  ASSERT_EQ(run_in_process(exe_dir, {"--headless"}), 0);
  EXPECT_EQ(psx_boot_game_started(), 1);
  uint32_t v = 0;
  ASSERT_EQ(psx_mem_peek32(0x80100000u, &v), 1);
  EXPECT_EQ(v, 2u);
  ASSERT_EQ(psx_mem_peek32(0x80100004u, &v), 1);
  EXPECT_EQ(v, 0u) << "another title's row is not applied";
}

// ---- With a window (needs a display: Xvfb under scripts/test) ----

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && d[0] != '\0';
}

TEST_F(StartupFixture, WindowAndRendererSetUp) {
  if (!have_display()) GTEST_SKIP() << "no display";
  const std::string fallback =
      "vantorine: renderer = vulkan requested but unavailable \xE2\x80\x94 falling back to software";
  struct Row {
    const char* name;
    std::vector<std::string> args, env, lines;
    std::string port_ini = "";
  } rows[] = {
      {"OpenGL on a GL 3.3 core window",
       {"--hidden-window"},
       {},
       {"vantorine: OpenGL context created (", "vantorine: renderer = opengl",
        "DORVASK_DISPLAY width=640 height=480 fullscreen=0", "DORVASK_RENDERER geometry=0 renderer=opengl scale=1"}},
      {"the launcher's size",
       {"--hidden-window", "--renderer", "software"},
       {"PS1_DORVASK_WINDOW_WIDTH=800", "PS1_DORVASK_WINDOW_HEIGHT=600"},
       {"DORVASK_DISPLAY width=800 height=600 fullscreen=0", "DORVASK_RENDERER geometry=0 renderer=software"}},
      {"fullscreen from the port ini",
       {"--hidden-window", "--renderer", "software"},
       {},
       {"DORVASK_DISPLAY width=640 height=480 fullscreen=1"},
       "fullscreen=1\n"},
      // Mesa offers no 3.3 core context under a 3.1 cap: the context fails.
      {"OpenGL pipeline failing",
       {"--hidden-window"},
       {"MESA_GL_VERSION_OVERRIDE=3.1"},
       {"vantorine: GL context creation failed (", "DORVASK_DISPLAY width=640 height=480",
        "DORVASK_RENDERER geometry=0 renderer=software"}},
      {"Vulkan asked",
       {"--hidden-window", "--renderer", "vulkan"},
       {},
       {fallback, "DORVASK_RENDERER geometry=0 renderer=software"}},
      {"headless OpenGL",
       {"--headless-opengl"},
       {},
       {"vantorine: OpenGL context created (", "DORVASK_RENDERER geometry=0 renderer=opengl"}},
      // No audio device: the run goes on without a stream.
      {"no audio device",
       {"--hidden-window"},
       {"SDL_AUDIODRIVER=nosuchdriver"},
       {"DORVASK_RENDERER geometry=0 renderer=opengl"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> env = row.env;
    env.push_back("SDL_VIDEODRIVER=x11");
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--window-title", "Test Title"});
    test_write_file(exe_dir + "/dorvask-port.ini", row.port_ini.data(), row.port_ini.size());
    RunResult r = run(args, env);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Fullscreen setup failed"), std::string::npos) << r.out;
    std::vector<std::string> lines = row.lines;
    lines.push_back("vantorine: run loop returned at pc=0x00000000");
    expect_lines_in_order(r.out, lines);
  }
}

TEST_F(StartupFixture, ClosingTheWindowEndsTheRunAfterTheCardFlush) {
  if (!have_display()) GTEST_SKIP() << "no display";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_EQ(chdir(run_dir.c_str()), 0);
  std::vector<uint8_t> rom = test_bios_image(true);
  test_write_file(exe_dir + "/bios/openbios.bin", rom.data(), rom.size());
  // The software renderer: its pictures go through the SDL present path.
  const std::string settings = "[audio]\noutput_rate = 32000\n[video]\nrenderer = \"software\"\n";
  test_write_file(exe_dir + "/settings.toml", settings.data(), settings.size());
  std::atomic<bool> done{false};
  std::string title;
  int width = 0, height = 0;
  uint32_t device = 0;
  int32_t rate = 0;
  bool resampler = false;
  std::thread closer([&] {
    while (!done && !sdl_host_window_exists()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done) return;
    title = sdl_host_window_title();
    sdl_host_window_size_in_pixels(&width, &height);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the guest spins meanwhile
    device = g_host_audio.device;
    rate = g_host_audio.host_rate;
    resampler = g_host_audio.resampler_ready != 0;
    sdl_host_request_quit();
  });
  int code = run_in_process(exe_dir, {"--hidden-window", "--window-title", "Test Title"});
  done = true;
  closer.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(title, "Test Title");
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_STREQ(psx_run_exit_origin(), "sdl_window_close");
  EXPECT_FALSE(sdl_host_window_exists()) << "the shutdown closed it";
  // The stream ran at the configured rate on the dummy driver, and the
  // shutdown closed it and freed the resampler.
  EXPECT_NE(device, 0u);
  EXPECT_EQ(rate, 32000);
  EXPECT_TRUE(resampler);
  EXPECT_EQ(g_host_audio.device, 0u);
  EXPECT_EQ(g_audio_resampler.ring, nullptr);
  EXPECT_GT(psx_present_ring_count(), 0u) << "the VBlanks of a windowed run are presented";
  // The frame the BIOS wrote before the program reached the card file.
  std::string card = read_text(exe_dir + "/memcards/card1.mcd");
  ASSERT_EQ(card.size(), kCardBytes);
  EXPECT_EQ(uint8_t(card[kCardFrame * kCardFrameBytes + 1]), 10);
}

// The debug port of a headless run answers the quoted ping on its I/O
// thread and the bare words through the mailbox on the emulation thread,
// while the guest runs (a BIOS that spins until stopped).
TEST_F(StartupFixture, DebugPortAnswersWhileTheGuestRuns) {
  std::vector<uint8_t> rom = test_bios_image(true);
  test_write_file(exe_dir + "/bios/openbios.bin", rom.data(), rom.size());
  const uint16_t port = debug_test_free_port();
  ASSERT_NE(port, 0);
  const std::string exe = exe_dir + "/vantorine-game";
  const std::string port_text = std::to_string(port);
  const char* argv[] = {exe.c_str(), "--headless", "--debug-port", port_text.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, run_dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, (root + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (root + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The child's emulation thread serves the mailbox, not this process.
  auto ask = [&](const std::string& line) { return debug_test_exchange(port, line + "\n", {false, false}); };
  std::string pong;
  for (int i = 0; i < 200 && pong.empty(); i++) {
    pong = ask("\"ping\"");
    if (pong.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(pong, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
  EXPECT_EQ(ask("ping").rfind("{\"id\":0,\"ok\":true,\"frame\":", 0), 0u);
  EXPECT_EQ(ask("{\"cmd\":\"frame\",\"id\":7}").rfind("{\"id\":7,\"ok\":true,\"frame\":", 0), 0u);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace
