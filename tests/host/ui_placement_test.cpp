/*
 * Checks the arithmetic that places the splash window on one or more monitors. visible_desktop
 * turns monitors into the list of areas the window may occupy, covered_by tells whether a window
 * lies within their union, and moved_onto_visible_desktop shifts one that does not. Centring on a
 * work area is checked separately. Rectangles have exclusive right and bottom edges and may have
 * negative coordinates, for monitors left of or above the primary.
 */
#include <gtest/gtest.h>

#include "ui/placement.h"

namespace korvel::ui {

// Besides PrintTo, the tests stream rectangles into their failure messages directly, which needs
// an operator.
static std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
static void PrintTo(const Rect& r, std::ostream* os) { *os << r; }

namespace {

TEST(Placement, CentredOnTheWorkArea) {
    struct Case {
        Size window;
        Rect work;
        Rect expected;
    };
    // Half the free space goes before the window, cut to a whole pixel: (1280 - 452) / 2 = 414 and
    // (1024 - 571) / 2 = 226.5, so 226. The work area's own origin is then added. Each direction
    // is treated alone: in the last row the width does not fit and starts at 100, while the height
    // is still centred at 50 + (500 - 300) / 2 = 150.
    const Case cases[] = {
        {{452, 571}, {0, 0, 1280, 1024}, {414, 226, 866, 797}},
        {{452, 571}, {0, 0, 1280, 984}, {414, 206, 866, 777}},    // taskbar at the bottom
        {{452, 571}, {0, 40, 1280, 1024}, {414, 246, 866, 817}},  // taskbar at the top
        {{452, 571}, {60, 0, 1280, 1024}, {444, 226, 896, 797}},  // taskbar on the left
        {{453, 572}, {0, 0, 1280, 1023}, {413, 225, 866, 797}},   // odd remainders truncate
        {{452, 571}, {0, 0, 400, 500}, {0, 0, 452, 571}},         // larger: top left corner
        {{452, 571}, {100, 50, 500, 550}, {100, 50, 552, 621}},
        {{452, 300}, {100, 50, 500, 550}, {100, 150, 552, 450}},  // only the width too large
    };
    for (const auto& c : cases)
        EXPECT_EQ(centred_on_work_area(c.window, c.work), c.expected) << c.expected;
}

TEST(Placement, VisibleDesktopLosesOnlyThePrimaryTaskbar) {
    // The first monitor has a work area 40 shorter than its full one, yet its full area is
    // expected, because it is not the primary.
    const std::vector<Monitor> monitors{
        {{-1024, 0, 0, 768}, {-1024, 0, 0, 728}, false},
        {{0, 0, 1280, 1024}, {0, 0, 1280, 984}, true},
    };
    EXPECT_EQ(visible_desktop(monitors),
              (std::vector<Rect>{{-1024, 0, 0, 768}, {0, 0, 1280, 984}}));
}

TEST(Placement, CoverageOfTheUnionOfAreas) {
    const std::vector<Rect> side_by_side{{0, 0, 1280, 984}, {1280, 0, 2560, 1024}};
    // The right monitor starts 200 lower, so the strip above it belongs to no area.
    const std::vector<Rect> offset{{0, 0, 1280, 1024}, {1280, 200, 2560, 1224}};
    struct Case {
        Rect window;
        const std::vector<Rect>* areas;
        bool expected;
    };
    // The window across the seam fits in neither area alone, so the areas must be judged together.
    // With the offset monitors its part right of x 1280 is bare from y 100 to 200. An empty window
    // counts as covered.
    const Case cases[] = {
        {{100, 100, 552, 671}, &side_by_side, true},
        {{1000, 100, 1452, 671}, &side_by_side, true},    // across the seam
        {{1000, 500, 1452, 1071}, &side_by_side, false},  // over the taskbar of the left one
        {{1500, 500, 1952, 1024}, &side_by_side, true},   // the right one has no taskbar
        {{1000, 100, 1452, 671}, &offset, false},         // the right part sticks out above
        {{-1, 0, 451, 571}, &side_by_side, false},
        {{0, 0, 0, 0}, &side_by_side, true},
    };
    for (const auto& c : cases) EXPECT_EQ(covered_by(c.window, *c.areas), c.expected) << c.window;
}

TEST(Placement, MovedWhollyOntoTheVisibleDesktop) {
    const std::vector<Rect> one{{0, 0, 1280, 984}};
    const std::vector<Rect> two{{0, 0, 1280, 984}, {1280, 0, 2560, 1024}};
    // The upper monitor is 1024 wide against 1280 below, which leaves a gap above the primary's
    // right end.
    const std::vector<Rect> stacked{{0, 0, 1280, 984}, {0, -768, 1024, 0}};
    const std::vector<Rect> small{{0, 0, 1024, 768}};
    struct Case {
        const char* what;
        Rect window;
        // Null stands for an empty list of monitors.
        const std::vector<Rect>* areas;
        Rect expected;
    };
    // A window already covered by the union stays put; otherwise the shortest move wins. From
    // 1250,450 it is 30 to the right against 37 up, so right; from 1200,420 it is 7 up against 80
    // right, so up. In the stacked pair, 100 down beats 128 left, then 48 left beats 100 down.
    // When nothing can hold the window, the top and right edges take precedence, which keeps the
    // close control in view.
    const Case cases[] = {
        {"inside stays", {414, 206, 866, 777}, &one, {414, 206, 866, 777}},
        {"flush with the corner stays", {828, 413, 1280, 984}, &one, {828, 413, 1280, 984}},
        {"over the taskbar", {414, 500, 866, 1071}, &one, {414, 413, 866, 984}},
        {"off the left edge", {-100, 100, 352, 671}, &one, {0, 100, 452, 671}},
        {"off two edges", {1000, -50, 1452, 521}, &one, {828, 0, 1280, 571}},
        {"wholly off screen", {3000, 2000, 3452, 2571}, &one, {828, 413, 1280, 984}},
        {"across two monitors stays", {1000, 100, 1452, 671}, &two, {1000, 100, 1452, 671}},
        {"over the left taskbar: the shorter move is onto the right monitor",
         {1250, 450, 1702, 1021},
         &two,
         {1280, 450, 1732, 1021}},
        {"over the left taskbar: the shorter move is up",
         {1200, 420, 1652, 991},
         &two,
         {1200, 413, 1652, 984}},
        {"beside the upper monitor: down onto the primary",
         {700, -100, 1152, 471},
         &stacked,
         {700, 0, 1152, 571}},
        {"beside the upper monitor: left under it",
         {620, -100, 1072, 471},
         &stacked,
         {572, -100, 1024, 471}},
        {"too large for anything: top edge and top right corner on the nearest area",
         {-50, -50, 1350, 1050},
         &one,
         {-120, 0, 1280, 1100}},
        {"re-fonted on a 1024 x 768 screen: too tall, so its top edge on the screen's",
         {430, 152, 1107, 1029},
         &small,
         {347, 0, 1024, 877}},
        {"too wide only: its right edge, with the close control, on the area's",
         {100, 100, 1200, 400},
         &small,
         {-76, 100, 1024, 400}},
        {"no monitors: unchanged", {5, 5, 10, 10}, nullptr, {5, 5, 10, 10}},
    };
    const std::vector<Rect> none;
    for (const auto& c : cases) {
        const Rect moved = moved_onto_visible_desktop(c.window, c.areas ? *c.areas : none);
        EXPECT_EQ(moved, c.expected) << c.what << ": " << moved;
        // The move must never resize the window, even when it is larger than every area.
        EXPECT_EQ(moved.width(), c.window.width()) << c.what;
        EXPECT_EQ(moved.height(), c.window.height()) << c.what;
    }
}

}  // namespace
}  // namespace korvel::ui
