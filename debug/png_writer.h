// The project's one PNG writer: an RGB picture as a PNG whose image data
// sits in stored (uncompressed) deflate blocks, so writing costs little more
// than a copy and two checksums.  Screenshots and the debug port use it.
#pragma once
#include <cstdint>
#include <cstdio>

// Writes w x h pixels of R, G, B bytes (rows top to bottom, stride 3 x w) to
// a stream opened with "wb".  False when a buffer cannot be allocated, the
// picture is too large for one PNG chunk, or the stream reports an error;
// the stream may then hold a partial file.
[[nodiscard]] bool screenshot_png_write(std::FILE* file, const uint8_t* rgb, uint32_t width, uint32_t height);
// One chunk: length, type, data (may be null when length is 0), CRC-32.
void screenshot_png_write_chunk(std::FILE* file, const char type[4], const uint8_t* data, uint32_t length);
