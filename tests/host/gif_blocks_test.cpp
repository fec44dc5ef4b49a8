/*
 * Builds tiny GIFs from byte pieces and checks how the block walk divides them. The pieces are
 * joined with operator+, so each expected length or cut-out file is made from the same parts as
 * the input. The tests find the end of the first image, split an animation into one-image GIFs
 * that each get the file's header and a trailer, and read the loop count. Input that is cut or
 * malformed must give zero, an empty result or a shorter list.
 */
#include "platform/gif_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The left side is taken by value, so a chain such as header + control + image grows a copy and
// leaves the shared constants unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "GIF89a", a 2 x 1 screen; `packed` 0x80 gives a global table of two colours.
Bytes header(std::uint8_t packed) {
    // Width 2 and height 1 are stored low byte first. These are 13 bytes; with the colour table
    // below, 19.
    Bytes b{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, packed, 0, 0};
    if (packed & 0x80) b = b + Bytes{0, 0, 0, 255, 255, 255};
    return b;
}
// An application extension: an 11-byte identifier, then a 3-byte sub-block holding the number 1
// and a two-byte count, then a zero that ends the block.
const Bytes kLoop{0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                  'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
const Bytes kControl{0x21, 0xF9, 4, 0, 50, 0, 0, 0};
// A 2 x 1 image with `packed` (0x80: a local table of two colours) and its data.
Bytes image(std::uint8_t packed) {
    // A 10-byte descriptor, then six bytes of colour table if asked for, then five bytes of data:
    // the code size, a sub-block of two bytes and the ending zero. The image is 15 bytes without a
    // table and 21 with one.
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
        // The length covers everything from the start of the file, header and extensions included.
        // For the single image that is 19 + 15 = 34.
        EXPECT_EQ(gif_first_image_length(file.data(), file.size()), c.first.size()) << c.name;
        // The cut-out copy ends with a trailer even if the file has none, as in the last row, so
        // it is a complete GIF by itself.
        EXPECT_EQ(gif_first_image(file.data(), file.size()), c.first + kTrailer) << c.name;
    }
}

TEST(GifBlocks, BytesWithoutAWholeFirstImageGiveNothing) {
    // 19 bytes of header, 8 of control, 21 of image and 1 of trailer make 49, so image_end is 48.
    const Bytes whole = header(0x80) + kControl + image(0x80) + kTrailer;
    // Every cut before the end of the image's data.
    const std::size_t image_end = whole.size() - kTrailer.size();
    // The loop stops before 48 because a cut there keeps the whole image, and a missing trailer
    // does not make that invalid.
    for (std::size_t cut = 0; cut < image_end; ++cut)
        EXPECT_EQ(gif_first_image_length(whole.data(), cut), 0u) << cut;
    // Each row fails at a different point of the walk. In the last one 0x87 announces 256 colours,
    // 768 bytes, and only three follow; the sub-block row claims 200 bytes and has one.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"not a GIF", Bytes{'P', 'N', 'G', '8', '9', 'a', 2, 0, 1, 0, 0, 0, 0} + image(0)},
        {"the trailer before any image", header(0x80) + kTrailer + image(0)},
        {"an unknown block", header(0x80) + Bytes{0x00} + image(0)},
        {"a sub-block longer than the file", header(0) + Bytes{0x21, 0xFE, 200, 'x'}},
        {"a global table longer than the file",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x87, 0, 0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gif_first_image_length(c.file.data(), c.file.size()), 0u) << c.name;
        EXPECT_TRUE(gif_first_image(c.file.data(), c.file.size()).empty()) << c.name;
    }
    EXPECT_EQ(gif_first_image_length(nullptr, 0), 0u);
}

// The animation is decoded one image at a time: each image's blocks (its own control
// extension with them) become a GIF of their own with the file's screen and global table.
TEST(GifBlocks, EveryImageWithItsOwnExtensionsMakesAGifOfItsOwn) {
    const Bytes head = header(0x80);
    // Extensions belong to the image after them, so the loop block travels with the first image
    // only.
    const Bytes first = kLoop + kControl + image(0);
    const Bytes second = kControl + image(0x80);
    const Bytes third = image(0);
    const Bytes file = head + first + second + third + kTrailer;
    const auto images = gif_images(file.data(), file.size());
    // ASSERT rather than EXPECT, because a longer list would index past the end of expected below.
    ASSERT_EQ(images.size(), 3u);
    const Bytes expected[] = {head + first + kTrailer, head + second + kTrailer,
                              head + third + kTrailer};
    for (std::size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(gif_single_image(file.data(), file.size(), images[i]), expected[i]) << i;
    // The two ways to the first image must agree byte for byte.
    EXPECT_EQ(gif_single_image(file.data(), file.size(), images[0]),
              gif_first_image(file.data(), file.size()));

    // A cut or unknown block ends the list; the whole images before it stay.
    const struct {
        // Unlike the first-image functions, the list keeps what was found before the damage. With
        // the unknown 0x00 after the first image the answer is 1, although a whole second image
        // follows.
        const char* name;
        Bytes file;
        std::size_t images;
    } cases[] = {
        {"no trailer", head + first + second, 2},
        {"the last image cut", head + first + second + Bytes(third.begin(), third.end() - 2), 2},
        {"an unknown block", head + first + Bytes{0x00} + second + kTrailer, 1},
        {"no whole first image", head + Bytes(first.begin(), first.end() - 1), 0},
        {"not a GIF", Bytes{'P', 'N', 'G'} + first, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gif_images(c.file.data(), c.file.size()).size(), c.images) << c.name;
    EXPECT_TRUE(gif_images(nullptr, 0).empty());
    // A span starting at 0 lies inside the header, and the next one runs past the end of the file;
    // both are refused with an empty result.
    EXPECT_TRUE(gif_single_image(file.data(), file.size(), {0, 5}).empty());
    EXPECT_TRUE(gif_single_image(file.data(), file.size(), {head.size(), file.size() + 1}).empty());
}

TEST(GifBlocks, TheLoopCountComesFromTheLoopingBlockWhereverItIs) {
    // The identifier must be 11 characters, since exactly that many are copied. The count is low
    // byte first: 3, 0 gives 3 and 255, 255 gives 65535.
    const auto loop = [](std::uint8_t low, std::uint8_t high, const char* id = "NETSCAPE2.0") {
        Bytes b{0x21, 0xFF, 11};
        b.insert(b.end(), id, id + 11);
        return b + Bytes{3, 1, low, high, 0};
    };
    const Bytes comment{0x21, 0xFE, 2, 'h', 'i', 0};
    const Bytes other_application = loop(9, 0, "XMP DataXMP");
    // Zero is a real answer, endless, so files without a usable block are compared with
    // kGifNoLoopBlock. The search goes past images and foreign blocks but ends at the trailer, and
    // the sub-block must begin with 1.
    const struct {
        const char* name;
        Bytes file;
        int expected;
    } cases[] = {
        {"none", header(0x80) + kControl + image(0) + kTrailer, kGifNoLoopBlock},
        {"endless", header(0x80) + loop(0, 0) + image(0) + kTrailer, 0},
        {"3 extra passes", header(0) + loop(3, 0) + image(0x80) + kTrailer, 3},
        {"65535", header(0x80) + loop(255, 255) + image(0) + kTrailer, 65535},
        {"the older name", header(0x80) + loop(2, 0, "ANIMEXTS1.0") + image(0) + kTrailer, 2},
        {"after another application's block and a comment",
         header(0x80) + other_application + comment + loop(4, 0) + image(0) + kTrailer, 4},
        {"after the first image", header(0x80) + image(0) + loop(5, 0) + image(0) + kTrailer, 5},
        {"after the trailer", header(0x80) + image(0) + kTrailer + loop(5, 0), kGifNoLoopBlock},
        {"not sub-block 1",
         header(0x80) +
             Bytes{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 2, 7,
                   0, 0} +
             image(0) + kTrailer,
         kGifNoLoopBlock},
        {"cut inside the block", header(0x80) + Bytes{0x21, 0xFF, 11, 'N', 'E', 'T', 'S'},
         kGifNoLoopBlock},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gif_loop_count(c.file.data(), c.file.size()), c.expected) << c.name;
    EXPECT_EQ(gif_loop_count(nullptr, 0), kGifNoLoopBlock);
}

}  // namespace
}  // namespace korvel::platform
