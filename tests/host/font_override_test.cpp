/*
 * Checks how font settings travel from an INI section to the splash window and its controls. The
 * reading tests fill an in-memory profile, let read_font_keys load a FontOverride from it, and use
 * the profile's log to see which keys were asked for. The merge tests build the override by hand:
 * requested_window_font turns it into the window's new font, and follow_window_font then compares
 * the window's old and new fonts to decide what a control takes over.
 */
#include "config/font_override.h"

#include <gtest/gtest.h>

#include "tests/host/fakes.h"

namespace korvel::ui {
namespace {

using config::follow_window_font;
using config::requested_window_font;


constexpr const wchar_t* kIni = L".\\korvel.INI";
constexpr std::uint32_t kWindowText = 0x80000008u;

TEST(FontKeys, AreReadOnceInOrderWithTheCurrentValuesAsDefaults) {
    fake::Profile profile;
    profile.set(kIni, L"anyfont", L"fontsize", L"12");
    profile.set(kIni, L"AnyFont", L"FontColor", L"255");
    FontOverride font;
    read_font_keys(profile, kIni, font);
    EXPECT_EQ(profile.log, (std::vector<std::wstring>{
                               L"read AnyFont/FontName", L"read AnyFont/FontSize",
                               L"read AnyFont/FontColor", L"read AnyFont/FontStyle",
                               L"read AnyFont/FontCharset", L"read AnyFont/Disable"}));
    // Keys absent from the file leave what the object already held: an empty name or -1 for an
    // attribute not given, and 0 for Disable.
    EXPECT_EQ(font.name, L"");
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.colour, 255);
    EXPECT_EQ(font.style, -1);
    EXPECT_EQ(font.charset, -1);
    EXPECT_EQ(font.disable, 0);
    EXPECT_EQ(font.state_flags, 7u);

    // A second reading in the same process does nothing, whatever the file says now.
    profile.set(kIni, L"AnyFont", L"FontSize", L"20");
    // Without this the six entries of the first reading would still be there and hide whether the
    // second one read anything.
    profile.log.clear();
    read_font_keys(profile, kIni, font);
    EXPECT_TRUE(profile.log.empty());
    EXPECT_EQ(font.size, 12);
}

TEST(FontKeys, CutTheNameAndReadNumbersByTheIniRule) {
    fake::Profile profile;
    // A name of 40 characters is cut to 31, the most a Windows LOGFONT holds beside its
    // terminator. "700 bold" counts by its leading digits, "yes" has none and gives 0, and a
    // number too large stops at the 32-bit maximum.
    profile.set(kIni, L"AnyFont", L"FontName", std::wstring(40, L'n'));
    profile.set(kIni, L"AnyFont", L"FontStyle", L"700 bold");
    profile.set(kIni, L"AnyFont", L"Disable", L"yes");
    profile.set(kIni, L"AnyFont", L"FontCharset", L"99999999999");
    FontOverride font;
    font.section = L"AnyFont   ";
    read_font_keys(profile, kIni, font);
    EXPECT_EQ(font.name, std::wstring(31, L'n'));
    EXPECT_EQ(font.style, 700);
    EXPECT_EQ(font.disable, 0);
    EXPECT_EQ(font.charset, 2147483647);
}

const FontAttributes kWindow{L"Microsoft Sans Serif", 8, 400, 1, kWindowText};
const FontAttributes kClose{L"Microsoft Sans Serif", 8, 700, 1, 0xFFFFFF};
const FontAttributes kLabel{L"Segoe UI", 8, 400, 1, 0xFFFFFF};
const FontAttributes kPrompt{L"Segoe UI", 8, 400, 1, 0x0000FF};

TEST(FontMerge, ControlsFollowTheAttributesTheyShared) {
    struct Case {
        const char* name;
        FontOverride request;
        FontAttributes control, expected;
    };
    // A control takes a new window attribute only where its own value equalled the window's old
    // one. The label's 400 matches, so it turns bold; the close button's Segoe-free face matches,
    // so it becomes Arial, but its 700 and its colour never do. A charset of 0 is a given value,
    // as only -1 means none.
    const Case cases[] = {
        {"size only: close",
         {L"", 14, -1, -1, -1},
         kClose,
         {L"Microsoft Sans Serif", 14, 700, 1, 0xFFFFFF}},
        {"size only: label", {L"", 14, -1, -1, -1}, kLabel, {L"Segoe UI", 14, 400, 1, 0xFFFFFF}},
        {"name only: close", {L"Arial", -1, -1, -1, -1}, kClose, {L"Arial", 8, 700, 1, 0xFFFFFF}},
        {"name only: label", {L"Arial", -1, -1, -1, -1}, kLabel, kLabel},
        {"bold: label", {L"", -1, -1, 700, -1}, kLabel, {L"Segoe UI", 8, 700, 1, 0xFFFFFF}},
        {"bold: close", {L"", -1, -1, 700, -1}, kClose, kClose},
        {"colour: prompt keeps red", {L"", -1, 0x00FF00, -1, -1}, kPrompt, kPrompt},
        {"charset: prompt", {L"", -1, -1, -1, 238}, kPrompt, {L"Segoe UI", 8, 400, 238, 0x0000FF}},
        {"everything: close",
         {L"Courier New", 10, 0x123456, 0x1000 | 400, 0},
         kClose,
         {L"Courier New", 10, 700, 0, 0xFFFFFF}},
    };
    for (const auto& c : cases) {
        const FontAttributes after = requested_window_font(kWindow, c.request);
        EXPECT_EQ(follow_window_font(c.control, kWindow, after), c.expected) << c.name;
    }
}

TEST(FontMerge, WindowTakesEachGivenAttribute) {
    FontOverride f;
    EXPECT_EQ(requested_window_font(kWindow, f), kWindow) << "nothing given, nothing changes";
    f.name = L"  ";
    // As a signed number this is negative, so just -1 itself may mean "not given"; a test for less
    // than zero would drop system colours.
    f.colour = static_cast<std::int32_t>(0x80000005u);  // a system colour index
    const auto after = requested_window_font(kWindow, f);
    EXPECT_EQ(after.face, kWindow.face);
    EXPECT_EQ(after.colour, 0x80000005u);
}

}  // namespace
}  // namespace korvel::ui
