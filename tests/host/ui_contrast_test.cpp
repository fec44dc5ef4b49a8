/*
 * Checks which colours the splash window uses with high contrast off and on. A Contrast couples
 * the mode with a set of system colours, and window_backing, text_colour and close_ink derive the
 * drawing colours from it. With the mode off the system colours must have no effect; with it on
 * the control's own colour must have none.
 */
#include <gtest/gtest.h>

#include "ui/contrast.h"
#include "ui/splash_layout.h"

namespace korvel::ui {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in Ink's own namespace;
// inside the unnamed one it would not be found. The stream is set back to decimal at the end
// because std::hex stays in force.
static void PrintTo(const Ink& ink, std::ostream* os) {
    *os << std::hex << "{text " << ink.text << ", backing ";
    if (ink.backing)
        *os << *ink.backing;
    else
        *os << "none";
    *os << "}" << std::dec;
}

namespace {

// Two of the system's high-contrast schemes, and the usual colours with the mode off.
constexpr SystemColours kBlackScheme{rgb(0, 0, 0), rgb(255, 255, 255), rgb(26, 235, 255),
                                     rgb(0, 0, 0)};
// The order is window, text on it, highlight, text on the highlight.
constexpr SystemColours kWhiteScheme{rgb(255, 255, 255), rgb(0, 0, 0), rgb(55, 0, 110),
                                     rgb(255, 255, 255)};
// Differs from the white scheme in the highlight alone.
constexpr SystemColours kStandard{rgb(255, 255, 255), rgb(0, 0, 0), rgb(0, 120, 215),
                                  rgb(255, 255, 255)};

TEST(Contrast, OffKeepsEveryColourAndThePicture) {
    // Whatever the system's colours: with the mode off the window is drawn as it always was.
    for (const SystemColours& system : {kStandard, kBlackScheme, kWhiteScheme}) {
        const Contrast off{false, system};
        EXPECT_EQ(window_backing(off), std::nullopt);
        // The third colour is neither of the named ones, so a special case for white or red would
        // not be enough to pass.
        for (const std::uint32_t own : {kWhite, kRed, rgb(12, 34, 56)}) {
            EXPECT_EQ(text_colour(own, off), own);
            // Pointing at or pressing the close X adds no backing while the mode is off.
            for (const ButtonLook look : {ButtonLook::plain, ButtonLook::hot, ButtonLook::pushed})
                EXPECT_EQ(close_ink(own, look, off), (Ink{own, std::nullopt}));
        }
    }
}

// The first two rows differ in the own colour and expect the same result, which shows that it is
// ignored.
TEST(Contrast, OnDrawsInTheSystemsColoursOnItsWindowColour) {
    struct Case {
        const char* what;
        SystemColours system;
        std::uint32_t own;
        std::uint32_t window;
        std::uint32_t text;
        // An empty second member means no backing, so the plain X stands directly on the window
        // colour. Hot and pushed share one look: highlight text on the highlight.
        Ink close_plain, close_hot, close_pushed;
    };
    const Case cases[] = {
        {"black scheme, white text", kBlackScheme, kWhite, rgb(0, 0, 0),
         rgb(255, 255, 255),
         {rgb(255, 255, 255), {}},
         {rgb(0, 0, 0), rgb(26, 235, 255)},
         {rgb(0, 0, 0), rgb(26, 235, 255)}},
        {"black scheme, red status text", kBlackScheme, kRed, rgb(0, 0, 0),
         rgb(255, 255, 255),
         {rgb(255, 255, 255), {}},
         {rgb(0, 0, 0), rgb(26, 235, 255)},
         {rgb(0, 0, 0), rgb(26, 235, 255)}},
        // White text on a white window would vanish: the close X of an own colour too.
        {"white scheme, white text", kWhiteScheme, kWhite, rgb(255, 255, 255),
         rgb(0, 0, 0),
         {rgb(0, 0, 0), {}},
         {rgb(255, 255, 255), rgb(55, 0, 110)},
         {rgb(255, 255, 255), rgb(55, 0, 110)}},
    };
    for (const auto& c : cases) {
        const Contrast on{true, c.system};
        EXPECT_EQ(window_backing(on), c.window) << c.what;
        EXPECT_EQ(text_colour(c.own, on), c.text) << c.what;
        EXPECT_EQ(close_ink(c.own, ButtonLook::plain, on), c.close_plain) << c.what;
        EXPECT_EQ(close_ink(c.own, ButtonLook::hot, on), c.close_hot) << c.what;
        EXPECT_EQ(close_ink(c.own, ButtonLook::pushed, on), c.close_pushed) << c.what;
    }
}

}  // namespace
}  // namespace korvel::ui
