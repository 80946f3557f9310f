// What start-up asks of presentation for the window: its initial size and
// its fullscreen mode.  The presentation issue builds them.
#pragma once

// The initial window size for the aspect a:b; *width holds the configured
// width on entry (<= 0 for none).
void psx_video_fit_window(int* width, int* height, int aspect_w, int aspect_h);

struct SDL_Window;
// Switches the window to mode 0 (windowed), 1 (borderless fullscreen) or 2
// (exclusive fullscreen); 0 on success, -1 on failure or a bad argument.
[[nodiscard]] int psx_video_set_fullscreen(SDL_Window* window, int mode);
