// The font override on the real splash window: the window and its controls take their new
// fonts at the system's DPI, keep their layout in dialog units and grow with the font; the
// picture is stretched to the new client area; Disable leaves everything as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/launcher.h"
#include "config/font_override.h"
#include "platform/win32/window/splash_window.h"
#include "platform/win32/window/window_fonts.h"
#include "test_support.h"
#include "ui/controls.h"
#include "ui/placement.h"
#include "window_capture.h"
#include "window_gif_writer.h"

namespace korvel::win32 {
namespace {

constexpr COLORREF kBlueRgb = RGB(0, 0, 255);

constexpr int kTextControls[] = {ui::CLOSE, ui::WORLDWIDEPROMPT_2, ui::COPYRIGHTLINE_2,
                                 ui::LOADINGPROMPT};
constexpr int kAllControls[] = {ui::CLOSE,         ui::WORLDWIDEPROMPT_2, ui::COPYRIGHTLINE_2,
                                ui::LOADINGPROMPT, ui::PERCENTCOMPLETE,   ui::IMAGE1};

LOGFONTW logfont_of(HFONT font) {
    LOGFONTW lf{};
    EXPECT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    return lf;
}

RECT client_of(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

RECT outer_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

const ui::ControlSpec& spec_of(int control) {
    for (const auto& c : ui::kSplashControls)
        if (c.number == control) return c;
    throw std::logic_error("no such control");
}

FontOverride size_only(int points) {
    FontOverride font;
    font.size = points;
    return font;
}

class WindowFontTest : public ::testing::Test {
protected:
    // A plain blue 10 x 10 splash picture beside the window, so that a stretched picture
    // shows as blue over the whole client area.
    void SetUp() override {
        const auto gif = test::write_gif(
            {10, 10, std::nullopt, {test::solid_frame(0, 0, 10, 10, test::kBlue, 0, 0)}});
        test::write_bytes(folder_ / L"KLSplashAnimated.gif", std::string(gif.begin(), gif.end()));
        ASSERT_TRUE(SetCurrentDirectoryW(folder_.path().c_str()));
        window_.open();
        ASSERT_TRUE(window_.is_open());
        units_before_ = window_.base_units();
        outer_before_ = outer_of(window_.handle());
        for (int control : kAllControls) rects_before_[control] = window_.control_rect(control);
    }

    test::TempFolder folder_;  // puts the current directory back when it goes
    Win32SplashWindow window_{GetModuleHandleW(nullptr)};
    ui::BaseUnits units_before_{};
    RECT outer_before_{};
    RECT rects_before_[ui::IMAGE1 + 1]{};
};

TEST_F(WindowFontTest, ALargerSizeGrowsTheWindowAndItsControlsInDialogUnits) {
    config::apply_font_override(window_, size_only(12));
    const ui::BaseUnits units = window_.base_units();
    ASSERT_GT(units.x, units_before_.x);
    ASSERT_GT(units.y, units_before_.y);

    // 300 x 350 dialog units of the new font, by the system's own MulDiv.
    const RECT client = client_of(window_.handle());
    EXPECT_EQ(client.right, MulDiv(300, units.x, 4));
    EXPECT_EQ(client.bottom, MulDiv(350, units.y, 8));

    // Places given in dialog units follow the new units; sizes the controls chose
    // themselves grow in proportion.
    for (int control : kAllControls) {
        const ui::ControlSpec& layout = spec_of(control);
        const RECT r = window_.control_rect(control), was = rects_before_[control];
        EXPECT_EQ(r.left, MulDiv(layout.x, units.x, 4)) << control;
        EXPECT_EQ(r.top, MulDiv(layout.y, units.y, 8)) << control;
        EXPECT_EQ(r.right - r.left, layout.width == ui::kDefault
                                        ? MulDiv(was.right - was.left, units.x, units_before_.x)
                                        : MulDiv(layout.width, units.x, 4))
            << control;
        EXPECT_EQ(r.bottom - r.top, layout.height == ui::kDefault
                                        ? MulDiv(was.bottom - was.top, units.y, units_before_.y)
                                        : MulDiv(layout.height, units.y, 8))
            << control;
    }

    // The window's corner keeps its dialog units too, then the window is moved onto the
    // screen where that corner let it run off; its border stays one pixel.
    const RECT outer = outer_of(window_.handle());
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const ui::Rect relaid{MulDiv(outer_before_.left, units.x, units_before_.x),
                          MulDiv(outer_before_.top, units.y, units_before_.y),
                          MulDiv(outer_before_.left, units.x, units_before_.x) + width,
                          MulDiv(outer_before_.top, units.y, units_before_.y) + height};
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 1) << "the test screen has one monitor";
    const ui::Rect expected = ui::moved_onto_visible_desktop(relaid, {from_rect(work)});
    EXPECT_EQ(outer.left, expected.left);
    EXPECT_EQ(outer.top, expected.top);
    EXPECT_EQ(outer.right - outer.left, client.right + 2);
    EXPECT_EQ(outer.bottom - outer.top, client.bottom + 2);

    // The picture fills the new client area. (The larger window may now reach past the
    // screen's edge, where nothing can be read back: look at it in the corner.)
    SetWindowPos(window_.handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    UpdateWindow(window_.handle());
    const Capture shot(window_.handle());
    const RECT close = window_.control_rect(ui::CLOSE);
    EXPECT_EQ(shot.count(client, kBlueRgb) - shot.count(close, kBlueRgb),
              shot.area(client) - shot.area(close));

    // The progress bar, shown by set-up mode after the font change, is drawn in its new
    // place, and nothing of it outside.
    window_.show(ui::PERCENTCOMPLETE);
    UpdateWindow(window_.handle());
    const Capture with_bar(window_.handle());
    const RECT bar = window_.control_rect(ui::PERCENTCOMPLETE);
    EXPECT_EQ(bar_pixels_amiss(with_bar, bar, 0, window_.dpi()), 0)
        << bar.left << "," << bar.top << "," << bar.right << "," << bar.bottom;
    const RECT around{bar.left - 3, bar.top - 3, bar.right + 3, bar.bottom + 3};
    EXPECT_EQ(with_bar.count(around, kBlueRgb), with_bar.area(around) - with_bar.area(bar));
}

TEST_F(WindowFontTest, FontsAreMadeAtTheSystemDpiAndTheCloseXStaysBold) {
    config::apply_font_override(window_, size_only(12));
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const LONG height = -MulDiv(12, dpi, 72);

    const LOGFONTW close = logfont_of(window_.font_handle(ui::CLOSE));
    EXPECT_EQ(close.lfHeight, height);
    EXPECT_EQ(close.lfWeight, FW_BOLD);
    EXPECT_STREQ(close.lfFaceName, L"Microsoft Sans Serif");
    for (int control : {ui::WORLDWIDEPROMPT_2, ui::COPYRIGHTLINE_2, ui::LOADINGPROMPT}) {
        const LOGFONTW label = logfont_of(window_.font_handle(control));
        EXPECT_EQ(label.lfHeight, height) << control;
        EXPECT_EQ(label.lfWeight, FW_NORMAL) << control;
        EXPECT_STREQ(label.lfFaceName, L"Segoe UI") << control;
    }
}

TEST_F(WindowFontTest, StyleAndCharacterSetReachTheTextFonts) {
    FontOverride font;
    font.style = 0x0800 | 0x1000 | 0x2000 | 0x4000 | 600;
    font.charset = 238;  // EASTEUROPE_CHARSET
    config::apply_font_override(window_, font);
    for (int control : {ui::WORLDWIDEPROMPT_2, ui::COPYRIGHTLINE_2, ui::LOADINGPROMPT}) {
        const LOGFONTW lf = logfont_of(window_.font_handle(control));
        EXPECT_EQ(lf.lfWeight, 600) << control;
        EXPECT_TRUE(lf.lfItalic) << control;
        EXPECT_TRUE(lf.lfUnderline) << control;
        EXPECT_TRUE(lf.lfStrikeOut) << control;
        EXPECT_EQ(lf.lfPitchAndFamily & 3, FIXED_PITCH) << control;
        EXPECT_EQ(lf.lfCharSet, 238) << control;
    }
    const LOGFONTW close = logfont_of(window_.font_handle(ui::CLOSE));
    EXPECT_EQ(close.lfWeight, FW_BOLD) << "its own style";
    EXPECT_FALSE(close.lfItalic);
    EXPECT_EQ(close.lfCharSet, 238) << "the window's character set";
}

TEST_F(WindowFontTest, DisableLeavesTheWindowAsItWas) {
    HFONT fonts_before[ui::IMAGE1 + 1]{};
    for (int control : kTextControls) fonts_before[control] = window_.font_handle(control);
    FontOverride font;
    font.name = L"Courier New";
    font.size = 14;
    font.style = 700;
    font.disable = 1;
    config::apply_font_override(window_, font);

    const RECT client = client_of(window_.handle());
    EXPECT_EQ(client.right, 450);
    EXPECT_EQ(client.bottom, 569);
    const RECT outer = outer_of(window_.handle());
    EXPECT_TRUE(EqualRect(&outer, &outer_before_));
    for (int control : kAllControls) {
        const RECT r = window_.control_rect(control);
        EXPECT_TRUE(EqualRect(&r, &rects_before_[control])) << control;
    }
    for (int control : kTextControls)
        EXPECT_EQ(window_.font_handle(control), fonts_before[control]) << control;
}

// A colour in the engine's encoding, an RGB value or a system colour index with the top bit
// set, as the text is painted with it.
TEST_F(WindowFontTest, TextIsPaintedInRgbAndInSystemColours) {
    struct Case {
        const char* name;
        std::uint32_t colour;
        COLORREF painted;
    };
    const Case cases[] = {
        {"RGB", 0x0000FF00u, RGB(0, 255, 0)},
        {"COLOR_WINDOWTEXT", 0x80000000u | COLOR_WINDOWTEXT, GetSysColor(COLOR_WINDOWTEXT)},
        {"COLOR_HIGHLIGHT", 0x80000000u | COLOR_HIGHLIGHT, GetSysColor(COLOR_HIGHLIGHT)},
    };
    window_.show(ui::LOADINGPROMPT);
    for (const auto& c : cases) {
        EXPECT_EQ(to_colorref(c.colour), c.painted) << c.name;
        auto fonts = window_.control_fonts();
        for (auto& f : fonts)
            if (f.control == ui::LOADINGPROMPT) f.font.colour = c.colour;
        window_.refont(window_.window_font(), fonts);
        UpdateWindow(window_.handle());
        const RECT prompt = window_.control_rect(ui::LOADINGPROMPT);
        EXPECT_GT(Capture(window_.handle()).count(prompt, c.painted), 20) << c.name;
    }
}

}  // namespace
}  // namespace korvel::win32
