// The splash window in pixels for several window fonts, before and after a change of font,
// and the fonts the engine makes from the description and from a style value.
#include "ui/font_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace korvel::ui {

// GoogleTest finds this overload by argument-dependent lookup and prints a failing Rect as its
// four edges. It stands outside the unnamed namespace below because that lookup would not reach
// into it.
static void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

constexpr BaseUnits kStandard{6, 13};  // 8-point window font at 96 DPI

// What the engine lays out at open: the control's own sizes for its defaults (a button's
// caption of 13 pixels, the progress bar's character height, the 43 x 11 loader picture).
std::map<int, Rect> laid_out_at_open(BaseUnits units, int char_height) {
    std::map<int, Rect> rects;
    for (const auto& c : kSplashControls) {
        // A side left at 0 is one the description gives, such as a button's width; the natural
        // size matters just for sides left to the control. Text labels give both sides and so keep
        // 0 x 0.
        Size natural{};
        if (c.kind == ControlKind::button)
            natural = {0, default_button_height(char_height, units)};
        else if (c.kind == ControlKind::progress)
            natural = {0, char_height};
        else if (c.kind == ControlKind::picture)
            natural = {43, 11};
        rects[c.number] = control_rect(c, units, natural);
    }
    return rects;
}

// Takes each control's pixels from `now` and its dialog units from the description, because the
// result draws on both. `now` must hold every splash control: at() throws on a missing number.
std::map<int, Rect> relaid(const std::map<int, Rect>& now, BaseUnits before, BaseUnits after) {
    std::map<int, Rect> rects;
    for (const auto& c : kSplashControls)
        rects[c.number] = relaid_control_rect(c, now.at(c.number), before, after);
    return rects;
}

TEST(FontLayout, ClientAreaInPixelsForSeveralWindowFonts) {
    struct Case {
        const char* font;
        BaseUnits units;
        Size client;
    };
    // The rows fit a description of 300 x 350 dialog units, a horizontal unit being a quarter of
    // units.x and a vertical one an eighth of units.y: 300 x 6/4 = 450, and 350 x 13/8 = 568.75
    // rounds to 569. With {5, 11} the height of 481.25 rounds down to 481.
    const Case cases[] = {
        {"8 pt at 96 DPI", kStandard, {450, 569}},
        {"10 pt at 96 DPI", {8, 16}, {600, 700}},
        {"12 pt at 96 DPI, 8 pt at 144 DPI", {9, 20}, {675, 875}},
        {"a narrow font", {5, 11}, {375, 481}},
    };
    for (const auto& c : cases) EXPECT_EQ(client_size(kSplashWindow, c.units), c.client) << c.font;
}

// Scaling the old pixels alone would drift through rounding. The X's left edge of 422 times 9/6 is
// 633, yet the expected 632 is 281 dialog units x 9/4 = 632.25; the same 281 x 6/4 = 421.5 gave
// the 422.
TEST(FontLayout, ControlsKeepTheirDialogUnitsWhenTheFontChanges) {
    struct Case {
        const char* font;
        BaseUnits units;
        std::map<int, Rect> expected;
    };
    // In the smaller font the controls' own sizes shrink by the same kind of ratio: the X's height
    // is 23 x 11/13 = 19.46, so 19, and the picture's 43 x 5/6 = 35.8 by 11 x 11/13 = 9.3 gives 36
    // x 9.
    const Case cases[] = {
        {"unchanged: every pixel stays",
         kStandard,
         {{CLOSE, {422, 2, 449, 25}},
          {WORLDWIDEPROMPT_2, {59, 514, 382, 530}},
          {COPYRIGHTLINE_2, {59, 497, 382, 513}},
          {LOADINGPROMPT, {17, 375, 424, 391}},
          {PERCENTCOMPLETE, {122, 398, 322, 411}},
          {IMAGE1, {198, 400, 241, 411}}}},
        // Given dialog units are laid out afresh; the defaults (the X's height, the bar's
        // height, the picture) keep theirs: 23 x 20/13, 13 x 20/13, 43 x 9/6 and 11 x 20/13.
        {"larger",
         {9, 20},
         {{CLOSE, {632, 3, 673, 38}},
          {WORLDWIDEPROMPT_2, {88, 790, 572, 815}},
          {COPYRIGHTLINE_2, {88, 765, 572, 790}},
          {LOADINGPROMPT, {25, 578, 635, 603}},
          {PERCENTCOMPLETE, {182, 613, 481, 633}},
          {IMAGE1, {297, 615, 362, 632}}}},
        {"smaller",
         {5, 11},
         {{CLOSE, {351, 1, 374, 20}},
          {WORLDWIDEPROMPT_2, {49, 435, 318, 449}},
          {COPYRIGHTLINE_2, {49, 421, 318, 435}},
          {LOADINGPROMPT, {14, 318, 353, 332}},
          {PERCENTCOMPLETE, {101, 337, 267, 348}},
          {IMAGE1, {165, 338, 201, 347}}}},
    };
    const auto before = laid_out_at_open(kStandard, 13);
    for (const auto& c : cases) EXPECT_EQ(relaid(before, kStandard, c.units), c.expected) << c.font;
}

TEST(FontLayout, DialogUnitPlacesMatchAWindowOpenedWithTheNewFont) {
    // Only what a control sizes itself may differ from a fresh layout in the new font.
    for (const BaseUnits units : {BaseUnits{8, 16}, BaseUnits{9, 20}, BaseUnits{5, 11}}) {
        const auto after = relaid(laid_out_at_open(kStandard, 13), kStandard, units);
        // units.y passes as the character height, as 13 does with {6, 13}, so the fresh layout
        // sizes its defaults by the new font.
        const auto fresh = laid_out_at_open(units, units.y);
        for (const auto& c : kSplashControls) {
            const Rect a = after.at(c.number), f = fresh.at(c.number);
            EXPECT_EQ(a.left, f.left) << c.number;
            EXPECT_EQ(a.top, f.top) << c.number;
            // A default side may rightly differ: at {9, 20} the relaid picture is 65 pixels wide
            // (43 x 9/6 = 64.5), while a freshly opened one is 43 again.
            if (c.width != kDefault) {
                EXPECT_EQ(a.width(), f.width()) << c.number;
            }
            if (c.height != kDefault) {
                EXPECT_EQ(a.height(), f.height()) << c.number;
            }
        }
    }
}

// The corner is scaled by the ratio of the base units, while the size is taken from `outer` as it
// is. For 10 pt, 414 x 8/6 = 552 and 226 x 16/13 = 278.2, so 278; the right edge is then 552 + 602
// = 1154.
TEST(FontLayout, TheWindowsCornerKeepsItsDialogUnits) {
    struct Case {
        const char* what;
        Rect now;
        BaseUnits after;
        Size outer;
        Rect expected;
    };
    // Negative coordinates round to the nearest pixel too: -40 x 20/13 = -61.5 becomes -62, where
    // truncation would give -61.
    const Case cases[] = {
        {"unchanged", {414, 226, 866, 797}, kStandard, {452, 571}, {414, 226, 866, 797}},
        {"10 pt", {414, 226, 866, 797}, {8, 16}, {602, 702}, {552, 278, 1154, 980}},
        {"12 pt", {414, 226, 866, 797}, {9, 20}, {677, 877}, {621, 348, 1298, 1225}},
        {"left of the primary monitor",
         {-900, -40, -448, 531},
         {9, 20},
         {677, 877},
         {-1350, -62, -673, 815}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relaid_window_rect(c.now, c.outer, kStandard, c.after), c.expected) << c.what;
}

// Base units of 0 stand for a font that was not measured, and no ratio can be made from them: a
// zero `before` would be a divisor, and a zero `after` would pull the corner to 0,0.
TEST(FontLayout, AnUnmeasuredFontMovesNothing) {
    const Rect now{414, 226, 866, 797};
    EXPECT_EQ(relaid_window_rect(now, {452, 571}, {0, 0}, kStandard), now);
    EXPECT_EQ(relaid_window_rect(now, {452, 571}, kStandard, {0, 0}), now);
}

TEST(FontLayout, DescriptionFontsTakeWhatTheyLeaveToTheWindow) {
    const FontAttributes window = resolve_font(kSplashWindow.font, kSplashWindow.font);
    EXPECT_EQ(window, (FontAttributes{L"Microsoft Sans Serif", 8, 400, 1, 0x80000008u}));
    const std::map<int, FontAttributes> expected{
        {CLOSE, {L"Microsoft Sans Serif", 8, 700, 1, 0xFFFFFFu}},
        {WORLDWIDEPROMPT_2, {L"Segoe UI", 8, 400, 1, 0xFFFFFFu}},
        {COPYRIGHTLINE_2, {L"Segoe UI", 8, 400, 1, 0xFFFFFFu}},
        {LOADINGPROMPT, {L"Segoe UI", 8, 400, 1, 0x0000FFu}},
    };
    for (const auto& c : kSplashControls) {
        // Exactly the controls listed in `expected` must show text. The progress bar and the
        // picture have no entry, so at() below would throw if either claimed to.
        EXPECT_EQ(shows_text(c.kind), expected.count(c.number) == 1) << c.number;
        if (shows_text(c.kind)) {
            EXPECT_EQ(resolve_font(c.font, kSplashWindow.font), expected.at(c.number)) << c.number;
        }
    }
}

TEST(FontLayout, AStyleValueIsTakenApart) {
    struct Case {
        std::int32_t style;
        StyleBits expected;
    };
    // The weight is the low eleven bits, and each of the four bits above, 0x800 to 0x4000, is a
    // flag of its own. 0x7FF is 2047 and comes down to 1000, while 0 stays 0 and is not raised to
    // a normal weight.
    const Case cases[] = {
        {400, {400, false, false, false, false}},
        {700, {700, false, false, false, false}},
        {0x800 | 400, {400, true, false, false, false}},  // fixed pitch is no part of the weight
        {0x1000 | 700, {700, false, true, false, false}},
        {0x2000 | 0x4000, {0, false, false, true, true}},
        {0x7FF, {1000, false, false, false, false}},  // held to the system's range
        {0x7800 | 300, {300, true, true, true, true}},
        {0, {0, false, false, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_style(c.style), c.expected) << c.style;
}

}  // namespace
}  // namespace korvel::ui
