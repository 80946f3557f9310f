// The PNG writer of the golden-scene tests (stb_image_write, test-only).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
