#include "platform/gif_blocks.h"

#include <cstring>

namespace korvel::platform {
namespace {

constexpr std::size_t kHeaderAndScreen = 13;  // "GIF89a", then the logical screen
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kApplication = 0xFF;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

// A colour table's bytes, from the packed field of the screen or the image descriptor.
std::size_t colour_table(std::uint8_t packed) {
    return (packed & 0x80) ? std::size_t{3} << ((packed & 0x07) + 1) : 0;
}

// Steps over data sub-blocks (a length byte, then that many bytes) and the empty one that
// ends them; false when the bytes end first.
bool skip_sub_blocks(const std::uint8_t* data, std::size_t size, std::size_t& at) {
    while (at < size) {
        const std::size_t length = data[at++];
        if (length == 0) return true;
        if (length > size - at) return false;
        at += length;
    }
    return false;
}

// Where the images start: after the header, the logical screen and the global colour
// table; 0 when that is not a GIF's start.
std::size_t images_start(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kHeaderAndScreen || std::memcmp(data, "GIF", 3) != 0) return 0;
    const std::size_t global_table = colour_table(data[10]);
    if (global_table > size - kHeaderAndScreen) return 0;
    return kHeaderAndScreen + global_table;
}

// Steps from `at` over the extensions and the image after them; false when the trailer
// or anything but a whole image comes first.
bool skip_image(const std::uint8_t* data, std::size_t size, std::size_t& at) {
    while (at < size) {
        const std::uint8_t block = data[at++];
        if (block == kExtension) {
            if (at == size) return false;
            ++at;  // its label
            if (!skip_sub_blocks(data, size, at)) return false;
        } else if (block == kImage) {
            constexpr std::size_t kDescriptor = 9;  // place, size, packed field
            if (kDescriptor > size - at) return false;
            const std::size_t local_table = colour_table(data[at + kDescriptor - 1]);
            at += kDescriptor;
            if (local_table >= size - at) return false;  // the table and the code size byte
            at += local_table + 1;
            return skip_sub_blocks(data, size, at);
        } else {
            return false;  // the trailer, or not a block
        }
    }
    return false;
}

}  // namespace

std::size_t gif_first_image_length(const std::uint8_t* data, std::size_t size) {
    std::size_t at = images_start(data, size);
    return at != 0 && skip_image(data, size, at) ? at : 0;
}

std::vector<std::uint8_t> gif_first_image(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = gif_first_image_length(data, size);
    if (length == 0) return {};
    std::vector<std::uint8_t> image(data, data + length);
    image.push_back(kTrailer);
    return image;
}

std::vector<GifImageBlocks> gif_images(const std::uint8_t* data, std::size_t size) {
    std::vector<GifImageBlocks> images;
    std::size_t at = images_start(data, size);
    if (at == 0) return images;
    for (;;) {
        const std::size_t begin = at;
        if (!skip_image(data, size, at)) return images;
        images.push_back({begin, at});
    }
}

std::vector<std::uint8_t> gif_single_image(const std::uint8_t* data, std::size_t size,
                                           GifImageBlocks image) {
    const std::size_t start = images_start(data, size);
    if (start == 0 || image.begin < start || image.begin > image.end || image.end > size) return {};
    std::vector<std::uint8_t> gif;
    gif.reserve(start + (image.end - image.begin) + 1);
    gif.assign(data, data + start);
    gif.insert(gif.end(), data + image.begin, data + image.end);
    gif.push_back(kTrailer);
    return gif;
}

int gif_loop_count(const std::uint8_t* data, std::size_t size) {
    std::size_t at = images_start(data, size);
    if (at == 0) return kGifNoLoopBlock;
    while (at < size) {
        const std::uint8_t block = data[at];
        if (block == kImage) {
            if (!skip_image(data, size, at)) return kGifNoLoopBlock;
            continue;
        }
        if (block != kExtension || size - at < 2) return kGifNoLoopBlock;
        const std::size_t start = at + 2;  // the first sub-block's length
        if (data[at + 1] == kApplication && size - start >= 16 && data[start] == 11 &&
            (std::memcmp(data + start + 1, "NETSCAPE2.0", 11) == 0 ||
             std::memcmp(data + start + 1, "ANIMEXTS1.0", 11) == 0)) {
            const std::uint8_t* sub = data + start + 12;  // length, 1, count low, count high
            if (sub[0] >= 3 && sub[1] == 1) return sub[2] | (sub[3] << 8);
        }
        at = start;
        if (!skip_sub_blocks(data, size, at)) return kGifNoLoopBlock;
    }
    return kGifNoLoopBlock;
}

}  // namespace korvel::platform
