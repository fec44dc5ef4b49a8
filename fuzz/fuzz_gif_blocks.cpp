// The first image of any bytes read as a GIF (the splash image, or a file of its name in
// the program folder): nothing is read outside the bytes, a found image ends with the
// empty sub-block that closes its data, and the one-image GIF made of it holds that image.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/gif_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel::platform;
    const std::vector<std::uint8_t> bytes(data, data + size);  // exact bounds for ASan
    const std::size_t length = gif_first_image_length(bytes.data(), bytes.size());
    if (length == 0) {
        korvel::fuzz::check(gif_first_image(bytes.data(), bytes.size()).empty());
        return 0;
    }
    korvel::fuzz::check(length >= 13 && length <= size && bytes[length - 1] == 0);
    const std::vector<std::uint8_t> image = gif_first_image(bytes.data(), bytes.size());
    korvel::fuzz::check(image.size() == length + 1 && image.back() == 0x3B);
    korvel::fuzz::check(std::equal(image.begin(), image.end() - 1, bytes.begin()));
    korvel::fuzz::check(gif_first_image_length(image.data(), image.size()) == length);
    return 0;
}
