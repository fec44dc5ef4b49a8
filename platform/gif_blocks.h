#pragma once
// The block structure of a GIF file (not its pixels, which the imaging component decodes):
// enough to hand the decoder the first image alone, so that the first paint does not wait
// for every frame of an animation to be decoded.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel::platform {

// The length of the bytes up to the end of the first image's data (header, logical screen,
// global colour table, the extensions before it, the image); 0 when the bytes do not hold
// a whole first image.
std::size_t gif_first_image_length(const std::uint8_t* data, std::size_t size);

// Those bytes and the trailer: a GIF of the first image alone. Empty as above.
std::vector<std::uint8_t> gif_first_image(const std::uint8_t* data, std::size_t size);

}  // namespace korvel::platform
