// GIF playback against the real imaging component: metadata, composition by disposal
// method, looping and stopping.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/win32/unique_any.h"
#include "platform/win32/window/gif_animation.h"
#include "window_gif_writer.h"

namespace korvel::win32 {
namespace {

using test::GifSpec;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::solid_frame;

// Pixels are compared as 0xAARRGGBB. The top byte is alpha, so kClear (fully transparent) differs
// from an opaque black, which would be 0xFF000000.
constexpr std::uint32_t kClear = 0x00000000;
constexpr std::uint32_t kRedPixel = 0xFFFF0000;
constexpr std::uint32_t kGreenPixel = 0xFF00FF00;
constexpr std::uint32_t kBluePixel = 0xFF0000FF;

class GifTest : public ::testing::Test {
protected:
    // Frame by frame (as the splash is played), every image is handed to the decoder as
    // a GIF of its own once complete() has found them: it must play as the whole file.
    std::unique_ptr<GifAnimation> load(const GifSpec& description, bool frame_by_frame = false) {
        // Each call replaces the buffer that an earlier animation reads in place, so once load()
        // has run again, only the newest animation may be advanced or read.
        bytes_ = test::write_gif(description);
        auto gif = GifAnimation::from_memory(bytes_.data(), bytes_.size(), frame_by_frame);
        // A null result is passed on unchecked, so that the ASSERT_TRUE in the calling test
        // reports the failure.
        if (gif && frame_by_frame) {
            // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not
            // compile in a function that returns one.
            EXPECT_TRUE(gif->complete());
        }
        return gif;
    }
    // Rows follow each other from the top without padding: on the 4-pixel-wide screen (1,1) is
    // index 5 and (3,3) is index 15. Nothing checks the range, so x and y must lie inside the
    // picture.
    static std::uint32_t at(const GifAnimation& gif, int x, int y) {
        return gif.pixels()[y * gif.width() + x];
    }

    // Entered before the test body and, being declared first, left last: the animations are locals
    // of the tests and are released while the apartment still exists, as COM objects need.
    com_apartment com_;
    std::vector<std::uint8_t> bytes_;  // from_memory reads them in place
};

// Frames on a 4 x 4 screen: red everywhere (kept), a green 2 x 2 square in the middle
// (restored to background), a blue corner (restored to the previous picture), a green
// opposite corner.
GifSpec disposal_sequence() {
    // The last two numbers of each frame are its delay in hundredths of a second and its disposal
    // code: 1 keep, 2 background, 3 previous. The delays all differ, so frames read in the wrong
    // order show up. Without a looping block the sequence plays once.
    return {4,
            4,
            std::nullopt,
            {solid_frame(0, 0, 4, 4, kRed, 5, 1), solid_frame(1, 1, 2, 2, kGreen, 6, 2),
             solid_frame(0, 0, 1, 1, kBlue, 7, 3), solid_frame(3, 3, 1, 1, kGreen, 8, 1)}};
}

// Advances until the animation stops (or a bound is reached), listing the frames shown.
std::vector<std::size_t> play(GifAnimation& gif, std::size_t limit) {
    // The frame already on show counts towards the limit: a limit of 10 means at most nine
    // advances. The size is tested before advance(), so the animation is never moved past the last
    // frame listed, and an endless one still ends here.
    std::vector<std::size_t> shown{gif.current_frame()};
    while (shown.size() < limit && gif.advance()) shown.push_back(gif.current_frame());
    return shown;
}

TEST_F(GifTest, ReadsScreenSizeFramesDelaysDisposalsAndPlaces) {
    for (const bool frame_by_frame : {false, true}) {
        SCOPED_TRACE(frame_by_frame ? "frame by frame" : "whole file");
        auto gif = load(disposal_sequence(), frame_by_frame);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->width(), 4);
        EXPECT_EQ(gif->height(), 4);
        // Fatal, because the loop below indexes four frames.
        ASSERT_EQ(gif->frame_count(), 4u);
        struct Expected {
            unsigned delay;
            Disposal disposal;
            int left, top, width, height;
        };
        const Expected expected[] = {{5, Disposal::keep, 0, 0, 4, 4},
                                     {6, Disposal::background, 1, 1, 2, 2},
                                     {7, Disposal::previous, 0, 0, 1, 1},
                                     {8, Disposal::keep, 3, 3, 1, 1}};
        for (std::size_t i = 0; i < 4; ++i) {
            const GifFrameInfo& f = gif->frame(i);
            EXPECT_EQ(f.delay_cs, expected[i].delay) << i;
            EXPECT_EQ(f.disposal, expected[i].disposal) << i;
            EXPECT_EQ(f.left, expected[i].left) << i;
            EXPECT_EQ(f.top, expected[i].top) << i;
            EXPECT_EQ(f.width, expected[i].width) << i;
            EXPECT_EQ(f.height, expected[i].height) << i;
        }
        EXPECT_EQ(gif->current_frame(), 0u);
        // The file counts in hundredths of a second, the player in milliseconds: 5 becomes 50.
        EXPECT_EQ(gif->current_delay_ms(), 50u);
    }
}

TEST_F(GifTest, ComposesEachFrameByThePreviousFramesDisposal) {
    for (const bool frame_by_frame : {false, true}) {
        SCOPED_TRACE(frame_by_frame ? "frame by frame" : "whole file");
        auto gif = load(disposal_sequence(), frame_by_frame);
        ASSERT_TRUE(gif);
        struct Step {
            std::uint32_t corner, middle, far_corner;  // (0,0), (1,1), (3,3)
            // Turns false at the third step, when the green square is cleared to transparent, and
            // stays false because no later frame covers that hole.
            bool opaque;
            RECT changed;  // what the window paints again: the disposed and the new frame
        };
        // The changed rectangle bounds both the area just disposed of and the new frame. Step 1:
        // the first frame is kept, so only the square (1,1)-(3,3). Step 2: that square plus the
        // corner (0,0)-(1,1) gives (0,0)-(3,3). Step 3: the corner (0,0)-(1,1) plus (3,3)-(4,4)
        // gives the whole screen.
        const Step steps[] = {
            {kRedPixel, kRedPixel, kRedPixel, true, {0, 0, 4, 4}},
            {kRedPixel, kGreenPixel, kRedPixel, true, {1, 1, 3, 3}},
            // The square went back to background (transparent); blue drawn on top.
            {kBluePixel, kClear, kRedPixel, false, {0, 0, 3, 3}},
            // The blue corner went back to the picture before it.
            {kRedPixel, kClear, kGreenPixel, false, {0, 0, 4, 4}},
        };
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            // The first frame is already composed when loading returns, so only the later steps
            // advance.
            if (i > 0) {
                ASSERT_TRUE(gif->advance()) << i;
            }
            EXPECT_EQ(gif->current_frame(), i);
            EXPECT_EQ(at(*gif, 0, 0), steps[i].corner) << "frame " << i;
            EXPECT_EQ(at(*gif, 1, 1), steps[i].middle) << "frame " << i;
            EXPECT_EQ(at(*gif, 2, 2), steps[i].middle) << "frame " << i;
            EXPECT_EQ(at(*gif, 3, 3), steps[i].far_corner) << "frame " << i;
            // No frame after the first touches (3,0), so it must stay red throughout; any other
            // colour means that a frame or a disposal reached outside its rectangle.
            EXPECT_EQ(at(*gif, 3, 0), kRedPixel) << "frame " << i;
            EXPECT_EQ(gif->opaque(), steps[i].opaque) << "frame " << i;
            const RECT changed = gif->changed();
            EXPECT_TRUE(EqualRect(&changed, &steps[i].changed))
                << "frame " << i << ": " << changed.left << "," << changed.top << ","
                << changed.right << "," << changed.bottom;
        }
    }
}

// The splash is shown from its first frame alone; the others are read after the paint,
// explicitly or by the first advance, and play as if all had been read at once.
TEST_F(GifTest, AFirstFrameReadAloneShowsTheSamePictureAndTheRestFollows) {
    for (const bool explicitly : {true, false}) {
        GifSpec description = disposal_sequence();
        description.loop_count = 1u;
        bytes_ = test::write_gif(description);
        auto gif = GifAnimation::from_memory(bytes_.data(), bytes_.size(), true);
        ASSERT_TRUE(gif);
        // Until the others are read the count covers the first frame only, so a count of 1 does
        // not yet mean a still picture.
        EXPECT_EQ(gif->frame_count(), 1u);
        EXPECT_EQ(gif->width(), 4);
        EXPECT_EQ(gif->current_delay_ms(), 50u);
        EXPECT_EQ(at(*gif, 0, 0), kRedPixel);
        EXPECT_EQ(at(*gif, 3, 3), kRedPixel);
        EXPECT_TRUE(gif->opaque());
        if (explicitly) {
            EXPECT_TRUE(gif->complete());
            EXPECT_EQ(gif->frame_count(), 4u);
        }
        // Without the explicit complete(), this call has to read the other three frames before it
        // can move, which the count below confirms.
        ASSERT_TRUE(gif->advance()) << explicitly;
        EXPECT_EQ(gif->frame_count(), 4u);
        EXPECT_EQ(at(*gif, 1, 1), kGreenPixel) << explicitly;
        EXPECT_EQ(gif->current_delay_ms(), 60u);
        EXPECT_EQ(gif->loop_count(), 1);
        // play() starts on frame 1, reached by the advance above. The rest of the first pass (1,
        // 2, 3) and the one extra pass (0, 1, 2, 3) make seven entries, far below 20, so the
        // animation stopped by itself.
        EXPECT_EQ(play(*gif, 20), (std::vector<std::size_t>{1, 2, 3, 0, 1, 2, 3})) << explicitly;
    }
}

TEST_F(GifTest, TransparentPixelsLeaveThePictureBelow) {
    GifSpec description{2, 1, std::nullopt, {solid_frame(0, 0, 2, 1, kRed, 5, 1)}};
    // Palette index 0 is marked transparent and the pixels are {0, 3}: the left one lets the red
    // below show through, the right one paints blue.
    test::GifFrameSpec over{0, 0, 2, 1, 5, 1, test::kBlack, {test::kBlack, kBlue}};
    description.frames.push_back(over);
    auto gif = load(description);
    ASSERT_TRUE(gif);
    ASSERT_TRUE(gif->advance());
    EXPECT_EQ(at(*gif, 0, 0), kRedPixel);
    EXPECT_EQ(at(*gif, 1, 0), kBluePixel);
}

TEST_F(GifTest, LoopCountFromTheLoopingBlock) {
    struct Case {
        std::optional<unsigned> block;
        int expected;
    };
    // A missing block and a block holding 0 must be told apart, since the first plays once and the
    // second endlessly. 65535 is the largest value the block's 16-bit field can hold.
    const Case cases[] = {
        {std::nullopt, GifAnimation::kNoLoopBlock}, {0u, 0}, {3u, 3}, {65535u, 65535}};
    for (const auto& c : cases) {
        for (const bool frame_by_frame : {false, true}) {
            GifSpec description{1, 1, c.block, {solid_frame(0, 0, 1, 1, kRed, 1, 0)}};
            auto gif = load(description, frame_by_frame);
            ASSERT_TRUE(gif);
            EXPECT_EQ(gif->loop_count(), c.expected) << frame_by_frame;
        }
    }
}

TEST_F(GifTest, PassesFollowTheLoopingBlockAndStopOnTheLastFrame) {
    struct Case {
        const char* what;
        std::optional<unsigned> block;
        std::vector<std::size_t> expected;
    };
    // The block counts the repeats after the first pass, so 1 gives two passes of three frames.
    // The endless case is cut off by the limit of 10 given to play().
    const Case cases[] = {
        {"no block: once", std::nullopt, {0, 1, 2}},
        {"one extra pass", 1u, {0, 1, 2, 0, 1, 2}},
        {"endless", 0u, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        for (const bool frame_by_frame : {false, true}) {
            SCOPED_TRACE(frame_by_frame ? "frame by frame" : "whole file");
            GifSpec description{
                1,
                1,
                c.block,
                {solid_frame(0, 0, 1, 1, kRed, 3, 2), solid_frame(0, 0, 1, 1, kGreen, 3, 2),
                 solid_frame(0, 0, 1, 1, kBlue, 3, 2)}};
            auto gif = load(description, frame_by_frame);
            ASSERT_TRUE(gif) << c.what;
            EXPECT_EQ(play(*gif, 10), c.expected) << c.what;
            // Fewer than ten entries means that the animation ended by itself; the endless case
            // fills all ten and is still running.
            if (c.expected.size() < 10) {
                // A delay of 0 says that no further frame is due, although the last frame itself
                // carries 3 hundredths.
                EXPECT_EQ(gif->current_delay_ms(), 0u) << c.what << ": stopped";
                // The frames ask for restoring to background, but that happens only on moving to a
                // next frame. Applied on stopping, it would leave this pixel transparent.
                EXPECT_EQ(at(*gif, 0, 0), kBluePixel) << c.what << ": the last frame stays";
            }
        }
    }
}

TEST_F(GifTest, AFrameWithoutDelayStopsTheAnimationThere) {
    GifSpec description{1,
                        1,
                        0u,
                        {solid_frame(0, 0, 1, 1, kRed, 3, 1), solid_frame(0, 0, 1, 1, kGreen, 0, 1),
                         solid_frame(0, 0, 1, 1, kBlue, 3, 1)}};
    auto gif = load(description);
    ASSERT_TRUE(gif);
    // The block asks for endless looping, yet the second frame's delay of 0 ends the playing
    // there: blue is never reached.
    EXPECT_EQ(play(*gif, 10), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(gif->current_delay_ms(), 0u);
    EXPECT_EQ(at(*gif, 0, 0), kGreenPixel);

    description.frames[0].delay_cs = 0;  // a still first frame: nothing ever moves
    auto still = load(description);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->current_delay_ms(), 0u);
    EXPECT_FALSE(still->advance());
}

TEST_F(GifTest, LoadsFromAFileAndRefusesWhatIsNoImage) {
    const auto bytes = test::write_gif(disposal_sequence());
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    // With 0 as its third argument this call also creates the file, empty, to reserve the name;
    // the stream below overwrites it.
    ASSERT_NE(GetTempFileNameW(folder, L"gif", 0, path), 0u);
    {
        // The inner block closes the stream, and so writes out its buffer, before from_file opens
        // the same path.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    auto gif = GifAnimation::from_file(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frame_count(), 4u);
    // Released before the deletion, because an animation may keep its picture's file open.
    gif.reset();
    DeleteFileW(path);

    EXPECT_FALSE(GifAnimation::from_file(L"C:\\no\\such\\picture.gif"));
    // The signature is right and only what follows is nonsense, so a check of the first six bytes
    // alone would let it through.
    const char junk[] = "GIF89a but nothing after it";
    EXPECT_FALSE(GifAnimation::from_memory(junk, sizeof junk));
    EXPECT_FALSE(GifAnimation::from_memory(nullptr, 0));
}

}  // namespace
}  // namespace korvel::win32
