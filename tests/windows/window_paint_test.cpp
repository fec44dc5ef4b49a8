// What the splash window paints: its picture from a file beside it when none is built in,
// stretched to the client area; texts only once shown; the close control's flat border.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/win32/unique_any.h"
#include "platform/win32/window/splash_window.h"
#include "test_support.h"
#include "ui/controls.h"
#include "window_capture.h"
#include "window_gif_writer.h"

namespace korvel::win32 {
namespace {

constexpr COLORREF kBlueRgb = RGB(0, 0, 255);
constexpr COLORREF kGreenRgb = RGB(0, 255, 0);
constexpr COLORREF kRedRgb = RGB(255, 0, 0);
constexpr COLORREF kWhiteRgb = RGB(255, 255, 255);

void put_gif(const std::wstring& path, const test::GifSpec& description) {
    const auto bytes = test::write_gif(description);
    test::write_bytes(path, std::string(bytes.begin(), bytes.end()));
}

class SplashPaintTest : public ::testing::Test {
protected:
    // Opens the window in a folder that holds a plain blue 10 x 10 splash picture and a
    // green 5 x 3 loader picture (this test program has no pictures built in).
    void SetUp() override {
        put_gif(folder_ / L"KLSplashAnimated.gif",
                {10, 10, std::nullopt, {test::solid_frame(0, 0, 10, 10, test::kBlue, 0, 0)}});
        put_gif(folder_ / L"red_loader.gif",
                {5, 3, 0u, {test::solid_frame(0, 0, 5, 3, test::kGreen, 10, 2)}});
        ASSERT_TRUE(SetCurrentDirectoryW(folder_.path().c_str()));
        window_.open();
        ASSERT_TRUE(window_.is_open());
        UpdateWindow(window_.handle());
    }
    void repaint() { UpdateWindow(window_.handle()); }

    test::TempFolder folder_;  // puts the current directory back when it goes
    Win32SplashWindow window_{GetModuleHandleW(nullptr)};
};

TEST_F(SplashPaintTest, ThePictureFillsTheClientAreaAndOnlyTheCloseControlIsDrawn) {
    const Capture shot(window_.handle());
    const RECT whole{0, 0, 450, 569};
    const RECT close = window_.control_rect(ui::CLOSE);
    // Stretched from 10 x 10: blue everywhere outside the close control.
    EXPECT_EQ(shot.count(whole, kBlueRgb) - shot.count(close, kBlueRgb),
              shot.area(whole) - shot.area(close));
    EXPECT_GT(shot.count(close, kWhiteRgb), 10) << "the white X";
    EXPECT_EQ(shot.count(whole, kRedRgb), 0) << "the status text is hidden";
    EXPECT_EQ(shot.count(whole, kGreenRgb), 0) << "the loader is hidden";
}

// Each later frame repaints only what it changed where the picture is shown unscaled, and
// the whole picture where it is stretched (a part stretched alone blends otherwise at its
// edges). Frames: blue; a red block, then restored to background; a green corner. At the
// end no red may be left on the screen, whichever size the picture has.
TEST_F(SplashPaintTest, LaterFramesRepaintWhatTheyChange) {
    window_.close();
    struct Case {
        const char* what;
        int width, height;
        RECT block, corner;  // in picture pixels; on the screen, (3, 4)-(6, 6) and (0, 0)-(1, 1)
    };                       // of a 10 x 10 grid
    const Case cases[] = {
        {"stretched from 10 x 10", 10, 10, {3, 4, 6, 6}, {0, 0, 1, 1}},
        {"unscaled", 450, 569, {135, 228, 270, 341}, {0, 0, 45, 57}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder other;  // the windows before hold their picture's file open
        const RECT& b = c.block;
        put_gif(other / L"KLSplashAnimated.gif",
                {c.width,
                 c.height,
                 std::nullopt,
                 {test::solid_frame(0, 0, c.width, c.height, test::kBlue, 1, 1),
                  test::solid_frame(b.left, b.top, b.right - b.left, b.bottom - b.top, test::kRed,
                                    1, 2),
                  test::solid_frame(0, 0, c.corner.right, c.corner.bottom, test::kGreen, 0, 1)}});
        ASSERT_TRUE(SetCurrentDirectoryW(other.path().c_str()));
        Win32SplashWindow animated{GetModuleHandleW(nullptr)};
        animated.open();
        ASSERT_TRUE(animated.is_open());
        const RECT green{2, 2, 43, 54};  // inside (0, 0)-(45, 56.9)
        bool done = false;
        for (int spins = 0; !done && spins < 200; ++spins) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            done = Capture(animated.handle()).count(green, kGreenRgb) == 41 * 52;
            if (!done) (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
        }
        ASSERT_TRUE(done) << "the last frame was never painted";
        const Capture shot(animated.handle());
        EXPECT_EQ(shot.count({0, 0, 450, 569}, kRedRgb), 0) << "the red block was painted again";
        const RECT block{135 + 2, 228 + 2, 270 - 2, 341 - 2};
        EXPECT_EQ(shot.count(block, kBlueRgb), 0) << "restored to background, not blue";
        EXPECT_EQ(shot.count({300, 400, 440, 560}, kBlueRgb), 140 * 160) << "the rest stays";
    }
}

TEST_F(SplashPaintTest, ShownControlsAppearInTheirPlaces) {
    window_.show(ui::LOADINGPROMPT);
    window_.show(ui::IMAGE1);
    repaint();
    const Capture shot(window_.handle());
    const RECT prompt = window_.control_rect(ui::LOADINGPROMPT);
    EXPECT_GT(shot.count(prompt, kRedRgb), 20) << "red status text";
    EXPECT_EQ(shot.count({0, 0, 450, 569}, kRedRgb), shot.count(prompt, kRedRgb))
        << "no red outside the status text";

    const RECT loader = window_.control_rect(ui::IMAGE1);
    EXPECT_EQ(loader.right - loader.left, 5) << "a picture takes its own size";
    EXPECT_EQ(loader.bottom - loader.top, 3);
    EXPECT_EQ(shot.count(loader, kGreenRgb), 15);
}

TEST_F(SplashPaintTest, TheBoundCopyrightLineShowsAfterRedisplayWhenShown) {
    std::wstring line = L"Copyright \u00a9 2030 Ostrel" + std::wstring(120, L' ');
    window_.bind_text(ui::COPYRIGHTLINE_2, &line);
    window_.redisplay(0);
    repaint();
    const RECT field = window_.control_rect(ui::COPYRIGHTLINE_2);
    EXPECT_EQ(Capture(window_.handle()).count(field, kWhiteRgb), 0) << "still hidden";
    window_.show(ui::COPYRIGHTLINE_2);
    repaint();
    EXPECT_GT(Capture(window_.handle()).count(field, kWhiteRgb), 20);
}

TEST_F(SplashPaintTest, TheCloseControlHasABorderOnlyWhileThePointerIsOverIt) {
    const RECT close = window_.control_rect(ui::CLOSE);
    const POINT corner{close.left, close.top};
    const auto corner_colour = [&] {
        repaint();
        return Capture(window_.handle()).at(corner.x, corner.y);
    };
    EXPECT_EQ(corner_colour(), kBlueRgb) << "flat";
    const POINT centre{(close.left + close.right) / 2, (close.top + close.bottom) / 2};
    SendMessageW(window_.handle(), WM_MOUSEMOVE, 0, MAKELPARAM(centre.x, centre.y));
    EXPECT_NE(corner_colour(), kBlueRgb) << "hovered";
    SendMessageW(window_.handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(corner_colour(), kBlueRgb) << "left";
}

// The close control shows the keyboard's focus as the system's rule for focus cues says:
// not for a mouse user, once the keyboard is used, and only while the window has the focus.
TEST_F(SplashPaintTest, TheCloseControlShowsAFocusCueOnceTheKeyboardIsUsed) {
    const HWND hwnd = window_.handle();
    const RECT close = window_.control_rect(ui::CLOSE);
    // The white pixels of the one-pixel ring two pixels inside the control.
    const auto cue_pixels = [&] {
        repaint();
        const Capture shot(hwnd);
        const RECT ring{close.left + 2, close.top + 2, close.right - 2, close.bottom - 2};
        const RECT inner{ring.left + 1, ring.top + 1, ring.right - 1, ring.bottom - 1};
        return shot.count(ring, kWhiteRgb) - shot.count(inner, kWhiteRgb);
    };
    const auto close_pixels = [&] {
        repaint();
        const Capture shot(hwnd);
        std::vector<COLORREF> pixels;
        for (int y = close.top; y < close.bottom; ++y)
            for (int x = close.left; x < close.right; ++x) pixels.push_back(shot.at(x, y));
        return pixels;
    };
    const int ring_length =
        2 * (close.right - close.left - 4) + 2 * (close.bottom - close.top - 4) - 4;

    // As the system tells a window started by mouse (wine 8 keeps no UI state and tells
    // none: the message is sent here as the system sends it).
    SendMessageW(hwnd, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_EQ(cue_pixels(), 0);
    const std::vector<COLORREF> for_the_mouse = close_pixels();
    // A click begun on the control and taken off it: for a mouse user the control looks as
    // it did, no cue.
    const POINT middle{(close.left + close.right) / 2, (close.top + close.bottom) / 2};
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 300));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 300));
    SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(close_pixels(), for_the_mouse);

    // The keyboard used: the cue, dotted in the X's colour, every other pixel of the ring.
    SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
    SendMessageW(hwnd, WM_KEYUP, VK_TAB, 0);
    EXPECT_GE(cue_pixels(), ring_length / 2 - 2) << "of " << ring_length;
    EXPECT_LE(cue_pixels(), ring_length / 2 + 2) << "of " << ring_length;
    EXPECT_TRUE(window_.is_open()) << "Tab presses nothing";

    // Without the keyboard's focus, no cue; with it again, the cue again.
    SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(cue_pixels(), 0);
    SendMessageW(hwnd, WM_SETFOCUS, 0, 0);
    EXPECT_GT(cue_pixels(), 0);

    // The system hides the cues again (the state of the whole window): gone.
    SendMessageW(hwnd, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_EQ(cue_pixels(), 0);
    EXPECT_EQ(close_pixels(), for_the_mouse);
}

}  // namespace
}  // namespace korvel::win32
