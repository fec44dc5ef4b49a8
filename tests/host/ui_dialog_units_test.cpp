#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "ui/dialog_units.h"

namespace korvel::ui {

static void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
static void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
static void PrintTo(const BaseUnits& u, std::ostream* os) { *os << u.x << "x" << u.y; }

namespace {

TEST(DialogUnits, AverageWidthIsRoundedFromTheSampleExtent) {
    struct Case {
        int extent, height;
        BaseUnits expected;
    };
    const Case cases[] = {
        {286, 13, {6, 13}},  // 11.0 per letter pair -> 5.5 -> 6
        {311, 13, {6, 13}},  // 11.96: the pair width is truncated first, then halved up
        {312, 13, {6, 13}},  // 12.0 -> 6
        {338, 13, {7, 13}},  // 13.0 -> 6.5 -> 7 (halves round up)
        {285, 13, {5, 13}},  // 10.96 -> 10 -> 5
        {364, 16, {7, 16}},  // a larger font at 120 DPI
        {0, 0, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base_units(c.extent, c.height), c.expected) << c.extent << " " << c.height;
}

TEST(DialogUnits, MulDivRoundsToNearestHalvesAwayFromZero) {
    struct Case {
        int number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {281, 6, 4, 422},   // 421.5
        {1, 13, 8, 2},      // 1.625
        {3, 13, 8, 5},      // 4.875
        {4, 13, 8, 7},      // 6.5
        {350, 13, 8, 569},  // 568.75
        {300, 6, 4, 450},
        {-4, 13, 8, -7},  // -6.5: away from zero, symmetric with the positive case
        {4, -13, 8, -7},
        {-4, -13, -8, -7},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {7, 1, 0, -1},             // no divisor
        {INT_MAX, 4, 1, -1},       // does not fit
        {INT_MAX, 2, 2, INT_MAX},  // the product overflows int, the result does not
    };
    for (const auto& c : cases)
        EXPECT_EQ(mul_div(c.number, c.numerator, c.denominator), c.expected)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}

TEST(DialogUnits, SplashClientAreaAtTheStandardFontsIsTheImageSize) {
    EXPECT_EQ(client_size(kSplashWindow, {6, 13}), (Size{450, 569}));
    // Larger fonts grow the window with them.
    EXPECT_EQ(client_size(kSplashWindow, {7, 16}), (Size{525, 700}));
    EXPECT_EQ(client_size(kSplashWindow, {9, 20}), (Size{675, 875}));
}

const ControlSpec& control(Control number) {
    for (const auto& c : kSplashControls)
        if (c.number == number) return c;
    throw std::logic_error("no such control");
}

TEST(DialogUnits, SplashControlsInPixels) {
    const BaseUnits standard{6, 13};
    const int button_height = default_button_height(13, standard);
    EXPECT_EQ(button_height, 23);  // 14 dialog units, as a standard push button
    struct Case {
        Control number;
        Size natural;
        Rect expected;
    };
    const Case cases[] = {
        {CLOSE, {0, button_height}, {422, 2, 449, 25}},
        {WORLDWIDEPROMPT_2, {}, {59, 514, 382, 530}},
        {COPYRIGHTLINE_2, {}, {59, 497, 382, 513}},
        {LOADINGPROMPT, {}, {17, 375, 424, 391}},
        {PERCENTCOMPLETE, {0, standard.y}, {122, 398, 322, 411}},
        {IMAGE1, {43, 11}, {198, 400, 241, 411}},
        {IMAGE1, {0, 0}, {198, 400, 198, 400}},  // a missing image takes no room
    };
    for (const auto& c : cases)
        EXPECT_EQ(control_rect(control(c.number), standard, c.natural), c.expected) << c.number;
}

TEST(DialogUnits, ControlsKeepTheirDialogUnitsWithALargerFont) {
    const BaseUnits larger{8, 18};
    const Rect close = control_rect(control(CLOSE), larger, {0, default_button_height(18, larger)});
    EXPECT_EQ(close, (Rect{562, 2, 598, 2 + 18 + 2 * 7}));
    // Still in the top right corner of the larger client area.
    EXPECT_LE(close.right, client_size(kSplashWindow, larger).width);
}

}  // namespace
}  // namespace korvel::ui
