// What the main routine's steps share (app/ only): the configuration read at
// start-up and the choices made along the way, and the output helpers.
#pragma once
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_locations.h"
#include "app/game_config.h"
#include "app/user_settings.h"
#include "netplay/netplay.h"
#include "netplay/netplay_frontend.h"

struct StartupState {
  int argc;
  const char* const* argv;
  const AppPaths* paths;
  CommandLine cli;
  GameConfig game;
  UserSettings settings;
  NetplayOptions netplay;
  bool boxes_suppressed;    // headless or hidden window: no message boxes
  std::string disc_path;    // the image mounted (the stock disc, or a mod's derived disc); empty = none
  std::string stock_disc;   // the player's disc; empty = none
  std::string disc_region;  // "NTSC-U", "PAL", "NTSC-J" or empty
  std::string cd_region;    // "SCEA", "SCEE" or "SCEI"
  bool pal;                 // video standard
  std::string toc_fingerprint;
  int disc_speed_divisor;   // after the mod policy
  int instant_budget;       // sectors per frame with divisor 0; 0 = unset
  int renderer;             // 0 software, 1 opengl, 2 vulkan
  std::string bios_image_name;  // for the lines; "?" when none
  int bios_deliver_anchor;  // the BIOS profile's anchors (0 = none)
  int bios_shell_anchor;
  int geometry_correction;  // the resolved precise-geometry switch
};

// Output: lines go to standard output or error exactly as given.
void app_out(const std::string& line);
void app_err(const std::string& line);
void app_err_all(const std::vector<std::string>& lines);
// An error box, unless the run suppresses boxes.
void app_box(const StartupState& st, const std::string& text);

// The steps; a negative result means "go on", else it is the exit code.
int startup_info_and_config(StartupState* st);  // steps 1-5
int startup_disc(StartupState* st);             // step 6
int startup_bios(StartupState* st);             // step 7
void startup_devices(StartupState* st);         // steps 8-12
int startup_run(StartupState* st);              // steps 13-14
// The window (without --headless), audio and renderer, and the display and
// renderer lines (step 11).
void startup_window(StartupState* st);
// The audio taps, stream (when open_stream), resampler, hooks and one pump.
void startup_audio(StartupState* st, bool open_stream);
// Shutdown steps: the stream and resampler; the renderers and the window.
void shutdown_audio();
void shutdown_window();
// The widescreen site tables (part of step 9's GPU set-up).
void startup_widescreen_sites(const GameConfig& game);
