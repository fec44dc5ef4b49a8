#include "platform/gif_blocks.h"

#include <cstring>

namespace korvel::platform {
namespace {

constexpr std::size_t kHeaderAndScreen = 13;  // "GIF89a", then the logical screen
constexpr std::uint8_t kExtension = 0x21;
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

}  // namespace

std::size_t gif_first_image_length(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kHeaderAndScreen || std::memcmp(data, "GIF", 3) != 0) return 0;
    std::size_t at = kHeaderAndScreen;
    const std::size_t global_table = colour_table(data[10]);
    if (global_table > size - at) return 0;
    at += global_table;
    while (at < size) {
        const std::uint8_t block = data[at++];
        if (block == kExtension) {
            if (at == size) return 0;
            ++at;  // its label
            if (!skip_sub_blocks(data, size, at)) return 0;
        } else if (block == kImage) {
            constexpr std::size_t kDescriptor = 9;  // place, size, packed field
            if (kDescriptor > size - at) return 0;
            const std::size_t local_table = colour_table(data[at + kDescriptor - 1]);
            at += kDescriptor;
            if (local_table >= size - at) return 0;  // the table and the code size byte
            at += local_table + 1;
            return skip_sub_blocks(data, size, at) ? at : 0;
        } else {
            return 0;  // the trailer, or not a block: no first image
        }
    }
    return 0;
}

std::vector<std::uint8_t> gif_first_image(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = gif_first_image_length(data, size);
    if (length == 0) return {};
    std::vector<std::uint8_t> image(data, data + length);
    image.push_back(kTrailer);
    return image;
}

}  // namespace korvel::platform
