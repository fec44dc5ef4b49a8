#include "platform/gif_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "GIF89a", a 2 x 1 screen; `packed` 0x80 gives a global table of two colours.
Bytes header(std::uint8_t packed) {
    Bytes b{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, packed, 0, 0};
    if (packed & 0x80) b = b + Bytes{0, 0, 0, 255, 255, 255};
    return b;
}
const Bytes kLoop{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                  3,    1,    0,  0,   0};
const Bytes kControl{0x21, 0xF9, 4, 0, 50, 0, 0, 0};
// A 2 x 1 image with `packed` (0x80: a local table of two colours) and its data.
Bytes image(std::uint8_t packed) {
    Bytes b{0x2C, 0, 0, 0, 0, 2, 0, 1, 0, packed};
    if (packed & 0x80) b = b + Bytes{0, 0, 0, 255, 0, 0};
    return b + Bytes{2, 2, 0x44, 0x01, 0};
}
const Bytes kTrailer{0x3B};

TEST(GifBlocks, TheFirstImageEndsAfterItsDataWhateverFollows) {
    const struct {
        const char* name;
        Bytes first;  // up to the end of the first image
        Bytes rest;
    } cases[] = {
        {"global table, loop block, control", header(0x80) + kLoop + kControl + image(0),
         kControl + image(0) + kTrailer},
        {"no global table, a local one", header(0) + image(0x80), kTrailer},
        {"a single image", header(0x80) + image(0), kTrailer},
        {"no trailer after it", header(0x80) + image(0), {}},
    };
    for (const auto& c : cases) {
        const Bytes file = c.first + c.rest;
        EXPECT_EQ(gif_first_image_length(file.data(), file.size()), c.first.size()) << c.name;
        EXPECT_EQ(gif_first_image(file.data(), file.size()), c.first + kTrailer) << c.name;
    }
}

TEST(GifBlocks, BytesWithoutAWholeFirstImageGiveNothing) {
    const Bytes whole = header(0x80) + kControl + image(0x80) + kTrailer;
    // Every cut before the end of the image's data.
    const std::size_t image_end = whole.size() - kTrailer.size();
    for (std::size_t cut = 0; cut < image_end; ++cut)
        EXPECT_EQ(gif_first_image_length(whole.data(), cut), 0u) << cut;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"not a GIF", Bytes{'P', 'N', 'G', '8', '9', 'a', 2, 0, 1, 0, 0, 0, 0} + image(0)},
        {"the trailer before any image", header(0x80) + kTrailer + image(0)},
        {"an unknown block", header(0x80) + Bytes{0x00} + image(0)},
        {"a sub-block longer than the file", header(0) + Bytes{0x21, 0xFE, 200, 'x'}},
        {"a global table longer than the file", Bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0,
                                                      0x87, 0, 0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gif_first_image_length(c.file.data(), c.file.size()), 0u) << c.name;
        EXPECT_TRUE(gif_first_image(c.file.data(), c.file.size()).empty()) << c.name;
    }
    EXPECT_EQ(gif_first_image_length(nullptr, 0), 0u);
}

}  // namespace
}  // namespace korvel::platform
