// What start-up asks of presentation for the window: its initial size.  The
// presentation issue builds it.
#pragma once

// The initial window size for the aspect a:b; *width holds the configured
// width on entry (<= 0 for none).
void psx_video_fit_window(int* width, int* height, int aspect_w, int aspect_h);
