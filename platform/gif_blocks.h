#pragma once
// The block structure of a GIF file (not its pixels, which the imaging component decodes):
// enough to hand the decoder one image at a time, so that neither the first paint nor the
// animation waits for, or holds, every frame of an animation decoded at once.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel::platform {

// Where one image's blocks lie in the file: the extensions after the previous image (or
// after the global colour table), then the image descriptor and its data.
struct GifImageBlocks {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The length of the bytes up to the end of the first image's data (header, logical screen,
// global colour table, the extensions before it, the image); 0 when the bytes do not hold
// a whole first image.
std::size_t gif_first_image_length(const std::uint8_t* data, std::size_t size);

// Those bytes and the trailer: a GIF of the first image alone. Empty as above.
std::vector<std::uint8_t> gif_first_image(const std::uint8_t* data, std::size_t size);

// Every whole image, in file order, up to the trailer or to the first block that is cut
// short or unknown (the images before it stay); empty when there is no whole first image.
std::vector<GifImageBlocks> gif_images(const std::uint8_t* data, std::size_t size);

// A GIF of one image of the file: its header, logical screen and global colour table,
// that image's blocks (from gif_images) and the trailer.
std::vector<std::uint8_t> gif_single_image(const std::uint8_t* data, std::size_t size,
                                           GifImageBlocks image);

constexpr int kGifNoLoopBlock = -1;

// The looping block's count (application "NETSCAPE2.0" or "ANIMEXTS1.0", data sub-block
// 1 with the count's low and high byte): the number of extra passes, 0 for endless, or
// kGifNoLoopBlock when the file has none before its trailer.
int gif_loop_count(const std::uint8_t* data, std::size_t size);

}  // namespace korvel::platform
