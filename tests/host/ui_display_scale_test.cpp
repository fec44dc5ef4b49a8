/*
 * Checks how the splash pictures and the window follow the display scale. The tests go from
 * choosing the 1x or 2x drawing, through its sizes and file name, to the client area the layout
 * gives, the target area to repaint when part of a picture changes, and the window's place after a
 * change of scale. Sizes are compared exactly, so the direction of each rounding is part of what
 * is checked.
 */
#include <gtest/gtest.h>

#include "ui/dialog_units.h"
#include "ui/display_scale.h"

namespace korvel::ui {

// Shared with PrintTo below, so that a failed comparison shows the four edges.
static std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
static void PrintTo(const Rect& r, std::ostream* os) { *os << r; }
static void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }

namespace {

// The splash picture's 1x size and the loader strip's.
constexpr Size kSplash{450, 569};
constexpr Size kLoader{43, 11};

// The 1x drawing serves as long as the place is no larger in either direction. One pixel more in
// height, 570 against 569, already calls for the 2x drawing, since enlarging would blur. Beyond
// twice the size the answer stays 2, there being no larger drawing.
TEST(DisplayScale, ThePictureIsDrawnFromTheSmallestDrawingThatCoversItsPlace) {
    struct Case {
        const char* what;
        Size logical, target;
        int scale;
    };
    const Case cases[] = {
        {"100 %: unscaled", kSplash, {450, 569}, 1},
        {"smaller (a smaller font)", kSplash, {300, 350}, 1},
        {"one pixel taller", kSplash, {450, 570}, 2},
        {"125 %", kSplash, {525, 700}, 2},
        {"150 %", kSplash, {675, 875}, 2},
        {"200 %: the 2x drawing unscaled", kSplash, {900, 1138}, 2},
        {"above 200 %: the largest there is", kSplash, {1125, 1422}, 2},
        {"a larger font at 100 %", kSplash, {600, 700}, 2},
        {"loader at 100 %", kLoader, {43, 11}, 1},
        {"loader at 150 %", kLoader, {65, 17}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture_scale_for(c.logical, c.target), c.scale) << c.what;
}

TEST(DisplayScale, PictureSizesAtEachDpiAndFromEachDrawing) {
    struct Case {
        Size logical;
        int dpi;
        Size expected;
    };
    // Sizes round to the nearest pixel with halves going up: 43 at 120 DPI is 53.75 and gives 54,
    // 43 at 144 DPI is 64.5 and gives 65, and 569 at 144 DPI is 853.5 and gives 854. An empty
    // picture stays empty.
    const Case cases[] = {
        {kLoader, 96, {43, 11}},     {kLoader, 120, {54, 14}},  {kLoader, 144, {65, 17}},
        {kLoader, 192, {86, 22}},    {kLoader, 288, {129, 33}}, {kSplash, 144, {675, 854}},
        {kSplash, 192, {900, 1138}}, {{0, 0}, 144, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture_size_at(c.logical, c.dpi), c.expected) << c.dpi << " DPI";

    // The way back from a drawing's own size to 1x units. An odd size rounds up, 87 / 2 = 43.5 to
    // 44, so the last column and row keep a place.
    EXPECT_EQ(logical_size({900, 1138}, 2), kSplash);
    EXPECT_EQ(logical_size({86, 22}, 2), kLoader);
    EXPECT_EQ(logical_size({87, 23}, 2), (Size{44, 12})) << "rounded up";
    EXPECT_EQ(logical_size({43, 11}, 1), kLoader);

    // The 1x file keeps its plain name. For 2x the qualifier goes before the extension, or at the
    // end when there is none.
    EXPECT_EQ(picture_file_name(L"KLSplashAnimated.gif", 1), L"KLSplashAnimated.gif");
    EXPECT_EQ(picture_file_name(L"KLSplashAnimated.gif", 2), L"KLSplashAnimated.scale-200.gif");
    EXPECT_EQ(picture_file_name(L"red_loader.gif", 2), L"red_loader.scale-200.gif");
    EXPECT_EQ(picture_file_name(L"picture", 2), L"picture.scale-200");
}

// The window's client area is its dialog units at the font's base units, so the picture
// is scaled to a size that is not the 2x drawing's times the display scale.
TEST(DisplayScale, TheClientAreaAtEachScaleIsWhatTheLayoutGives) {
    EXPECT_EQ(client_size(kSplashWindow, {6, 13}), kSplash);
    // The height is 350 dialog units x 20 / 8 = 875, whereas 569 x 1.5 would be about 854. This is
    // why the picture's target is taken from the client area and not from the DPI.
    EXPECT_EQ(client_size(kSplashWindow, {9, 20}), (Size{675, 875}));
    EXPECT_EQ(client_size(kSplashWindow, {12, 26}), (Size{900, 1138}));
}

// A scaling filter blends neighbouring pixels, so a changed source pixel alters target pixels
// beyond its own place. An area computed too small would leave stale pixels on the screen.
TEST(DisplayScale, AChangeReachesThePixelsTheScalingFilterCarriesItTo) {
    struct Case {
        const char* what;
        Rect changed;
        Size source, target;
        Rect expected;
    };
    // For the first 2x to 150 % row, left is (100 - 5) x 675 / 900 = 71.25, rounded down to 71,
    // and right is (200 + 5) x 675 / 900 = 153.75, rounded up to 154. In the growing row, bottom
    // is (6 + 3) x 569 / 10 = 512.1, rounded up to 513. Equal sizes add no reach, and the result
    // is cut to the target.
    const Case cases[] = {
        {"unscaled: the change itself", {10, 20, 30, 40}, kSplash, kSplash, {10, 20, 30, 40}},
        {"unscaled, cut to the picture", {-5, -5, 10, 600}, kSplash, kSplash, {0, 0, 10, 569}},
        {"nothing changed", {}, {900, 1138}, {675, 875}, {}},
        // Shrinking by 3/4: 5 source pixels of reach (2 target pixels' worth, one more),
        // then carried over and rounded outwards.
        {"2x to 150 %", {100, 100, 200, 200}, {900, 1138}, {675, 875}, {71, 73, 154, 158}},
        {"2x to 150 %, all of it", {0, 0, 900, 1138}, {900, 1138}, {675, 875}, {0, 0, 675, 875}},
        // Growing: 3 source pixels of reach, each 45 x 56.9 target pixels.
        {"10 x 10 to 100 %", {3, 4, 6, 6}, {10, 10}, kSplash, {0, 56, 405, 513}},
        {"loader 2x to 150 %", {0, 0, 86, 22}, {86, 22}, {65, 17}, {0, 0, 65, 17}},
    };
    for (const auto& c : cases) {
        const Rect area = scaled_area(c.changed, c.source, c.target);
        EXPECT_EQ(area, c.expected) << c.what;
        // An empty change has no place to contain; the comparison above has already checked that
        // it stays empty.
        if (c.changed.empty()) continue;
        // It always holds the change's own place in the target.
        const Rect inside{
            std::max(0, c.changed.left * c.target.width / c.source.width),
            std::max(0, c.changed.top * c.target.height / c.source.height),
            std::min(c.target.width, c.changed.right * c.target.width / c.source.width),
            std::min(c.target.height, c.changed.bottom * c.target.height / c.source.height)};
        // A second check that does not depend on the reach: in the first 150 % row the plain place
        // is 75,76 to 150,153, well within 71,73 to 154,158.
        EXPECT_LE(area.left, inside.left) << c.what;
        EXPECT_LE(area.top, inside.top) << c.what;
        EXPECT_GE(area.right, inside.right) << c.what;
        EXPECT_GE(area.bottom, inside.bottom) << c.what;
    }
}

TEST(DisplayScale, AfterAChangeOfScaleTheWindowTakesTheSuggestedPlaceOnTheVisibleDesktop) {
    const std::vector<Rect> one{{0, 0, 1280, 984}};
    // The second monitor is taller than the first one's usable part, so a window can fit on one
    // and not on the other.
    const std::vector<Rect> two{{0, 0, 1280, 984}, {1280, 0, 3200, 1080}};
    struct Case {
        const char* what;
        Rect suggested;
        // The size the layout needs at the new scale. It wins over the suggested rectangle's size,
        // which contributes its top left corner alone.
        Size outer;
        std::vector<Rect> desktop;
        Rect expected;
    };
    // The corner and the outer size are combined first and then moved onto the desktop: 1000 + 677
    // = 1677 is 397 past the right edge at 1280, so left becomes 603. A window 1140 high cannot
    // fit on a monitor of 1080, so its top goes to 0 and the bottom hangs over.
    const Case cases[] = {
        {"the suggestion as it is", {100, 50, 777, 927}, {677, 877}, one, {100, 50, 777, 927}},
        {"its corner, with the layout's size",
         {100, 50, 776, 904},
         {677, 877},
         one,
         {100, 50, 777, 927}},
        {"pulled back from the right edge",
         {1000, 50, 1677, 927},
         {677, 877},
         one,
         {603, 50, 1280, 927}},
        {"pulled up off the taskbar", {100, 300, 777, 1177}, {677, 877}, one, {100, 107, 777, 984}},
        {"on the second monitor it stays",
         {1400, 60, 2302, 1200},
         {902, 1000},
         two,
         {1400, 60, 2302, 1060}},
        {"taller than any monitor: top edge and close control kept",
         {1400, 60, 2302, 1200},
         {902, 1140},
         two,
         {1400, 0, 2302, 1140}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(place_after_scale_change(c.suggested, c.outer, c.desktop), c.expected) << c.what;
}

}  // namespace
}  // namespace korvel::ui
