// The one adapter between the runtime and SDL (SDL2 here); its calls are
// named after what they do.  Each user keeps its own section.
//
// Sections: message boxes and shutdown (start-up); the start-up window.
#pragma once

// ---- Message boxes and shutdown (start-up) ----
// Prepares SDL for a program whose main() is its own (no SDL_main), and
// keeps SDL from installing signal handlers of its own.  Initialises no
// subsystem: a headless run never touches video.
void sdl_host_prepare_main();
// An error box with the given title and text.  Works without any SDL
// subsystem initialised; false when it could not be shown (no display).
// Callers suppress boxes when headless or with a hidden window.
bool sdl_host_show_error_box(const char* title, const char* text);
// SDL_Quit: the last step of shutdown (harmless when nothing was initialised).
void sdl_host_quit();

// ---- The start-up window ----
// The hints of this system (background events, HIDAPI gamepads, no raw
// input), then the video and gamepad subsystems.  False with SDL's reason.
[[nodiscard]] bool sdl_host_init_video_and_gamepads(const char** error);
// 1 when the video subsystem is initialised (a headless run never does).
int sdl_host_video_initialised();
// Creates the one window, centred, of the given size; hidden when asked.
// False with SDL's reason.
[[nodiscard]] bool sdl_host_create_window(const char* title, int width, int height, bool hidden,
                                          const char** error);
bool sdl_host_window_exists();
// The window's title and size in pixels (0, 0 and "" without a window).
const char* sdl_host_window_title();
void sdl_host_window_size_in_pixels(int* width, int* height);
// Drains the event queue; true when a quit or a window-close request was
// among the events.
bool sdl_host_pump_events_quit_requested();
// Asks the window to close, as the player would (tests and menus).
void sdl_host_request_quit();
void sdl_host_destroy_window();
