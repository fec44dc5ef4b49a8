/*
 * Checks how progress_bar_look divides a bar into segments for a position and a DPI. The table
 * fixes the number of segments and the last one's place by hand; the loop then derives width and
 * gap again from the bar's height and the DPI, and follows the segments from left to right. A
 * second test covers bars with no room inside their edge.
 */
#include <gtest/gtest.h>

#include "ui/progress_bar.h"

namespace korvel::ui {

// Both printers stand in the namespace of Rect, where argument-dependent lookup finds them, so a
// failed check shows coordinates.
static std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
static void PrintTo(const Rect& r, std::ostream* os) { *os << r; }

namespace {

// The bar's place at 96 DPI (200 x 13) and at 144 DPI in the test prefix's font (299 x 20).
constexpr Rect k96{122, 398, 322, 411};
constexpr Rect k144{182, 613, 481, 633};

TEST(ProgressBar, SegmentsCoverTheShownPercentageOfTheInside) {
    struct Case {
        const char* what;
        Rect bar;
        int position, dpi;
        std::size_t segments;
        Rect last;  // of the segments; unused when there is none
    };
    // For half, the inside runs from 123 to 321, 198 wide and 11 high. Segments are 11 * 2 / 3 = 7
    // wide with a gap of 2, and 99 pixels are to be filled, so they start at offsets 0, 9 and on
    // to 90: eleven, the last at 213.
    const Case cases[] = {
        {"empty", k96, 0, 96, 0, {}},
        {"below the range: empty", k96, -5, 96, 0, {}},
        {"1 %: one whole segment", k96, 1, 96, 1, {123, 399, 130, 410}},
        {"half", k96, 50, 96, 11, {213, 399, 220, 410}},
        {"full", k96, 100, 96, 22, {312, 399, 319, 410}},
        {"above the range: full", k96, 250, 96, 22, {312, 399, 319, 410}},
        {"150 %: wider segments and gaps", k144, 100, 144, 20, {468, 614, 480, 632}},
        {"the last segment cut at the edge", {0, 0, 30, 11}, 100, 96, 4, {25, 1, 29, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgressBarLook look = progress_bar_look(c.bar, c.position, c.dpi);
        EXPECT_EQ(look.inside,
                  (Rect{c.bar.left + 1, c.bar.top + 1, c.bar.right - 1, c.bar.bottom - 1}));
        ASSERT_EQ(look.segments.size(), c.segments);
        if (c.segments == 0) continue;
        EXPECT_EQ(look.segments.back(), c.last);
        const int width = look.inside.height() * 2 / 3;
        const int gap = c.dpi * 2 / 96;
        EXPECT_EQ(look.segments.front().left, look.inside.left);
        for (std::size_t i = 0; i < look.segments.size(); ++i) {
            const Rect& s = look.segments[i];
            EXPECT_EQ(s.top, look.inside.top);
            EXPECT_EQ(s.bottom, look.inside.bottom);
            EXPECT_LE(s.right, look.inside.right) << s;
            // The last segment is left out, as the edge may cut it short.
            if (i + 1 < look.segments.size()) {
                EXPECT_EQ(s.width(), width) << s;
                EXPECT_EQ(look.segments[i + 1].left, s.right + gap) << s;
            }
        }
        // The percentage covered but for a gap at most, and no segment beyond it.
        const int filled = look.inside.width() * std::min(c.position, 100) / 100;
        EXPECT_GE(look.segments.back().right + gap, look.inside.left + filled);
        EXPECT_LT(look.segments.back().left, look.inside.left + filled);
    }
}

TEST(ProgressBar, ABarTooSmallForItsEdgeShowsNothing) {
    // The edge takes one pixel on each side, so a width of 2 leaves nothing inside.
    EXPECT_TRUE(progress_bar_look({10, 10, 12, 30}, 100, 96).segments.empty());
    EXPECT_TRUE(progress_bar_look({10, 10, 10, 10}, 100, 96).segments.empty());
}

}  // namespace
}  // namespace korvel::ui
