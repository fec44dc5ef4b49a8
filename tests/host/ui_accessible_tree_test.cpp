/*
 * Checks the splash window's accessibility tree on rectangles worked out by the layout code at one
 * font size, without a real window. places() lays out the children and pairs each rectangle with a
 * visible flag; the tests then hand that table to hit_test and navigate. The rectangles are the
 * same in every table and only the flags differ, so a changed answer comes from visibility alone.
 * Two numberings meet here: control numbers, and child numbers that start at 1 with kSelf for the
 * window; child_of and element_of translate between them. The last test stands apart and checks
 * the rounding of the progress bar's position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "ui/accessible_tree.h"
#include "ui/dialog_units.h"
#include "ui/splash_layout.h"

namespace korvel::ui {
namespace {

constexpr BaseUnits kUnits{6, 13};  // the window font at 96 DPI
constexpr Size kClient{450, 569};
constexpr Size kLoaderImage{43, 11};

// The number must be one in kSplashControls: the search result is dereferenced without a check for
// the end of the table.
const ControlSpec& spec_of(int control) {
    return *std::find_if(kSplashControls.begin(), kSplashControls.end(),
                         [&](const ControlSpec& c) { return c.number == control; });
}

// The window as laid out at 96 DPI; `shown` lists the controls that are visible.
ElementPlaces places(std::set<int> shown) {
    // The loop fills every entry, a hidden control's too, so hidden elements keep a real rectangle
    // and must be ruled out by their flag.
    ElementPlaces result{};
    for (int child = 1; child <= kAccessibleChildren; ++child) {
        const ControlSpec& control = spec_of(element_of(child).control);
        // A picture is sized by its image, here 43 x 11, and a progress bar is one vertical base
        // unit high. The width of 0 leaves the width to the control's own dialog units.
        const Size natural = control.kind == ControlKind::picture    ? kLoaderImage
                             : control.kind == ControlKind::progress ? Size{0, kUnits.y}
                                                                  : Size{0, 13};
        // Child numbers start at 1 and the table at 0, so child 1 is stored at index 0.
        result[static_cast<std::size_t>(child - 1)] = {control_rect(control, kUnits, natural),
                                                       shown.count(control.number) > 0};
    }
    return result;
}

// The status text and the lines below it are still hidden at this stage, which leaves the close
// control as the sole element to find.
const std::set<int> kAtOpen{CLOSE};
// This set and the next differ in one member: the loader image here, the progress bar there. The
// two overlap on screen and are never both shown in these tests.
const std::set<int> kNormalMode{CLOSE, WORLDWIDEPROMPT_2, COPYRIGHTLINE_2, LOADINGPROMPT, IMAGE1};
const std::set<int> kSetUpMode{CLOSE, WORLDWIDEPROMPT_2, COPYRIGHTLINE_2, LOADINGPROMPT,
                               PERCENTCOMPLETE};

// The set of controls named by the elements must match the layout's table, and going from control
// to child and back must return the same control. A control added to the layout without an element
// fails here.
TEST(AccessibleTree, EveryControlIsOneElementAndTheTextsReadFromTopToBottom) {
    std::set<int> controls;
    for (const auto& e : kAccessibleElements) controls.insert(e.control);
    EXPECT_EQ(controls.size(), kSplashControls.size());
    for (const auto& c : kSplashControls) {
        EXPECT_EQ(controls.count(c.number), 1u) << "control " << c.number << " is not read";
        EXPECT_EQ(element_of(child_of(c.number)).control, c.number);
    }
    // A number that belongs to no control yields the window itself and not an invalid child.
    EXPECT_EQ(child_of(0), kSelf);
    EXPECT_EQ(child_of(99), kSelf);

    // Whatever shows the state of the work reads before the close control, which ends it,
    // and in the order a sighted user reads the window: top to bottom.
    EXPECT_EQ(element_of(kAccessibleChildren).control, CLOSE);
    // Starts at 2 because each child is compared with the one before it, and stops short of the
    // last, the close control, which sits at the top of the window but reads last.
    for (int child = 2; child < kAccessibleChildren; ++child) {
        const ControlSpec& before = spec_of(element_of(child - 1).control);
        const ControlSpec& now = spec_of(element_of(child).control);
        if (now.kind == ControlKind::progress || now.kind == ControlKind::picture) continue;
        EXPECT_LE(before.y, now.y) << "control " << now.number << " reads too late";
    }
}

// The bar and the loader have no words of their own and borrow the status text as their name, so
// named_by may point at another control.
TEST(AccessibleTree, RolesAndTheWordsThatNameEachElement) {
    struct Case {
        int control;
        AccessibleRole role;
        int named_by;  // 0: a fixed name
    };
    const Case cases[] = {
        {LOADINGPROMPT, AccessibleRole::static_text, LOADINGPROMPT},
        {COPYRIGHTLINE_2, AccessibleRole::static_text, COPYRIGHTLINE_2},
        {WORLDWIDEPROMPT_2, AccessibleRole::static_text, WORLDWIDEPROMPT_2},
        {PERCENTCOMPLETE, AccessibleRole::progress_bar, LOADINGPROMPT},
        {IMAGE1, AccessibleRole::animation, LOADINGPROMPT},
        {CLOSE, AccessibleRole::push_button, 0},
    };
    for (const auto& c : cases) {
        const AccessibleElement& e = element_of(child_of(c.control));
        EXPECT_EQ(e.role, c.role) << "control " << c.control;
        // A 0 in the table skips this check; the fixed name is compared after the loop.
        if (c.named_by) {
            EXPECT_EQ(e.named_by, c.named_by) << "control " << c.control;
        }
    }
    EXPECT_EQ(element_of(child_of(CLOSE)).fixed_name, L"Close");
    // A new status text renames the three elements it names; the close control's fixed
    // name never changes with its caption.
    EXPECT_EQ(children_named_by(LOADINGPROMPT),
              (std::vector<int>{child_of(LOADINGPROMPT), child_of(PERCENTCOMPLETE),
                                child_of(IMAGE1)}));
    EXPECT_EQ(children_named_by(COPYRIGHTLINE_2), (std::vector<int>{child_of(COPYRIGHTLINE_2)}));
    // The close control has a fixed name, so its caption names no element, not even its own.
    EXPECT_TRUE(children_named_by(CLOSE).empty());
}

// The answer has three forms: a child number, kSelf for a point in the window that no shown
// element holds, and no value for a point outside the client area.
TEST(AccessibleTree, HitTestFindsTheShownElementUnderAPoint) {
    const ElementPlaces open = places(kAtOpen);
    const ElementPlaces normal = places(kNormalMode);
    const ElementPlaces set_up = places(kSetUpMode);
    // Any of the three tables would do for these rectangles, since visibility does not move a
    // control.
    const Rect status = normal[static_cast<std::size_t>(child_of(LOADINGPROMPT) - 1)].rect;
    const Rect close = normal[static_cast<std::size_t>(child_of(CLOSE) - 1)].rect;
    struct Case {
        const char* what;
        // A reference, not a copy: the tables must outlive the cases, as the locals declared above
        // do.
        const ElementPlaces& places;
        int x, y;
        std::optional<int> expected;
    };
    // Right and bottom edges are exclusive: right - 1 still hits, right itself does not, and y 569
    // is already below a client area 569 high. The point 220,402 lies in both the loader (198,400
    // to 241,411) and the bar (122,398 to 322,411), so the shown flag decides which is found.
    const Case cases[] = {
        {"the close X", open, 435, 10, child_of(CLOSE)},
        {"its top left pixel", open, close.left, close.top, child_of(CLOSE)},
        {"just right of it", open, close.right, close.top, kSelf},
        {"the hidden status text", open, status.left + 5, status.top + 2, kSelf},
        {"the shown status text", normal, status.left + 5, status.top + 2, child_of(LOADINGPROMPT)},
        {"its last pixel", normal, status.right - 1, status.bottom - 1, child_of(LOADINGPROMPT)},
        {"the loader image", normal, 220, 402, child_of(IMAGE1)},
        {"the progress bar there", set_up, 220, 402, child_of(PERCENTCOMPLETE)},
        {"the copyright line", normal, 225, 505, child_of(COPYRIGHTLINE_2)},
        {"the line below it", normal, 225, 521, child_of(WORLDWIDEPROMPT_2)},
        {"the picture around them", normal, 5, 300, kSelf},
        {"left of the window", normal, -1, 300, std::nullopt},
        {"below the window", normal, 10, kClient.height, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hit_test(c.x, c.y, kClient, c.places), c.expected) << c.what;
}

// Next and previous follow the reading order, while up, down, left and right go by the rectangles.
// Both kinds pass over hidden elements, and no value means there is nowhere to go.
TEST(AccessibleTree, NavigationFindsOnlyShownElements) {
    const int status = child_of(LOADINGPROMPT), copyright = child_of(COPYRIGHTLINE_2),
              worldwide = child_of(WORLDWIDEPROMPT_2), bar = child_of(PERCENTCOMPLETE),
              loader = child_of(IMAGE1), close = child_of(CLOSE);
    const ElementPlaces open = places(kAtOpen);
    const ElementPlaces normal = places(kNormalMode);
    const ElementPlaces set_up = places(kSetUpMode);
    struct Case {
        const char* what;
        const ElementPlaces& places;
        Direction direction;
        int from;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"first at open", open, Direction::first_child, kSelf, close},
        {"last at open", open, Direction::last_child, kSelf, close},
        {"first once shown", normal, Direction::first_child, kSelf, status},
        {"the window's siblings are not its own", normal, Direction::next, kSelf, std::nullopt},
        {"the window's neighbours neither", normal, Direction::down, kSelf, std::nullopt},
        {"next", normal, Direction::next, status, copyright},
        {"next passes the hidden bar", normal, Direction::next, worldwide, loader},
        {"next passes the hidden loader", set_up, Direction::next, bar, close},
        {"after the last", normal, Direction::next, close, std::nullopt},
        {"previous", normal, Direction::previous, copyright, status},
        {"before the first", normal, Direction::previous, status, std::nullopt},
        {"previous at open", open, Direction::previous, close, std::nullopt},
        {"an element has no children", normal, Direction::first_child, status, std::nullopt},
        {"below the status text", normal, Direction::down, status, loader},
        {"below it in set-up mode", set_up, Direction::down, status, bar},
        {"below the copyright line", normal, Direction::down, copyright, worldwide},
        {"nothing below the last line", normal, Direction::down, worldwide, std::nullopt},
        {"above the status text", normal, Direction::up, status, close},
        {"above the bar", set_up, Direction::up, bar, status},
        {"left of the close X", normal, Direction::left, close, copyright},
        {"nothing right of it", normal, Direction::right, close, std::nullopt},
        {"right of the loader", normal, Direction::right, loader, close},
        {"a child that is none", normal, Direction::next, 7, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(navigate(c.direction, c.from, c.places), c.expected) << c.what;
}

// Fractions are cut off, not rounded: 99.99 gives 99, so the bar does not look finished before the
// work is.
TEST(SplashProgress, BarShowsTheWholePercentageWithinItsRange) {
    struct Case {
        double value;
        int expected;
    };
    // The values of 1e300 need the range limit before the conversion to int, because converting a
    // double that does not fit is undefined in C++.
    const Case cases[] = {
        {0.0, 0},    {0.018, 0},    {0.999, 0},  {1.0, 1},     {2.7, 2},     {99.99, 99},
        {100.0, 100}, {100.008, 100}, {1e300, 100}, {-0.5, 0},   {-1e300, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(bar_position(c.value), c.expected) << c.value;
    // NaN compares false with everything, so a limit made of comparisons can let it through to the
    // conversion; it has to come out as 0.
    EXPECT_EQ(bar_position(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace korvel::ui
