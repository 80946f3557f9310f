// The one adapter between the runtime and SDL (SDL2 here); its calls are
// named after what they do.  Each user keeps its own section.
//
// Sections: message boxes and shutdown (start-up).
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
