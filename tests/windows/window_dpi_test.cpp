// A change of the display's scale, sent to the splash window as the system sends it (wine
// never does): the window takes the new DPI whole, its fonts, its layout in dialog units,
// the close control and its pictures, and goes to the suggested place on the desktop.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "platform/win32/window/splash_window.h"
#include "test_support.h"
#include "ui/controls.h"
#include "window_capture.h"
#include "window_gif_writer.h"

namespace korvel::win32 {
namespace {

constexpr COLORREF kBlueRgb = RGB(0, 0, 255);
constexpr COLORREF kGreenRgb = RGB(0, 255, 0);

void put_gif(const std::wstring& path, int width, int height, std::uint8_t colour,
             std::optional<unsigned> loop) {
    const auto bytes = test::write_gif(
        {width, height, loop, {test::solid_frame(0, 0, width, height, colour, 10, 1)}});
    test::write_bytes(path, std::string(bytes.begin(), bytes.end()));
}

// The window as it must be at a scale.
struct Scale {
    int dpi;
    ui::BaseUnits units;  // of the window font at that DPI in the test prefix
    SIZE client;
    SIZE loader;
    COLORREF picture;  // blue: the 1x drawing; green: the 2x drawing
};
constexpr Scale k100{96, {6, 13}, {450, 569}, {43, 11}, kBlueRgb};
constexpr Scale k150{144, {9, 20}, {675, 875}, {65, 17}, kGreenRgb};

class DpiChangeTest : public ::testing::Test {
protected:
    // The pictures in a folder: the splash blue at 1x and green at 2x, the loader likewise.
    void SetUp() override {
        put_gif(folder_ / L"KLSplashAnimated.gif", 450, 569, test::kBlue, std::nullopt);
        put_gif(folder_ / L"KLSplashAnimated.scale-200.gif", 900, 1138, test::kGreen, std::nullopt);
        put_gif(folder_ / L"red_loader.gif", 43, 11, test::kBlue, 0u);
        put_gif(folder_ / L"red_loader.scale-200.gif", 86, 22, test::kGreen, 0u);
        ASSERT_TRUE(SetCurrentDirectoryW(folder_.path().c_str()));
        window_.open();
        ASSERT_TRUE(window_.is_open());
        window_.show(ui::IMAGE1);
        UpdateWindow(window_.handle());
    }

    RECT frame() const {
        RECT r{};
        GetWindowRect(window_.handle(), &r);
        return r;
    }

    // What the system sends: first the size asked for, then the change with a place.
    SIZE asked_size(int dpi) {
        SIZE size{1, 1};
        EXPECT_TRUE(SendMessageW(window_.handle(), WM_GETDPISCALEDSIZE, static_cast<WPARAM>(dpi),
                                 reinterpret_cast<LPARAM>(&size)));
        return size;
    }
    void change_scale(int dpi, RECT suggested) {
        SendMessageW(window_.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        UpdateWindow(window_.handle());
    }

    void expect_window_at(const Scale& s) {
        SCOPED_TRACE(s.dpi);
        EXPECT_EQ(window_.dpi(), s.dpi);
        EXPECT_EQ(window_.base_units(), s.units);
        RECT client{};
        GetClientRect(window_.handle(), &client);
        EXPECT_EQ(client.right, s.client.cx);
        EXPECT_EQ(client.bottom, s.client.cy);

        // The close control: 281, 1, 18 dialog units wide in the top right corner, its font
        // made at the new DPI.
        const RECT close = window_.control_rect(ui::CLOSE);
        EXPECT_EQ(close.left, ui::dlu_to_px_x(281, s.units));
        EXPECT_EQ(close.right, ui::dlu_to_px_x(281 + 18, s.units));
        EXPECT_EQ(close.top, ui::dlu_to_px_y(1, s.units));
        LOGFONTW font{};
        ASSERT_TRUE(GetObjectW(window_.font_handle(ui::CLOSE), sizeof(font), &font));
        EXPECT_EQ(font.lfHeight, -MulDiv(8, s.dpi, 72));
        EXPECT_EQ(font.lfWeight, FW_BOLD);

        // The status text in its dialog-unit place.
        const RECT prompt = window_.control_rect(ui::LOADINGPROMPT);
        EXPECT_EQ(prompt.left, ui::dlu_to_px_x(11, s.units));
        EXPECT_EQ(prompt.top, ui::dlu_to_px_y(231, s.units));

        // The pictures: made for their new sizes, from the drawing that suits them.
        const ScaledAnimation* picture = window_.background_picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->target(), (ui::Size{s.client.cx, s.client.cy}));
        const RECT loader = window_.control_rect(ui::IMAGE1);
        EXPECT_EQ(loader.right - loader.left, s.loader.cx);
        EXPECT_EQ(loader.bottom - loader.top, s.loader.cy);
        ASSERT_NE(window_.loader_picture(), nullptr);
        EXPECT_EQ(window_.loader_picture()->target(), (ui::Size{s.loader.cx, s.loader.cy}));

        const Capture shot(window_.handle());
        const RECT whole{0, 0, s.client.cx, s.client.cy};
        EXPECT_EQ(shot.count(whole, s.picture) - shot.count(close, s.picture),
                  shot.area(whole) - shot.area(close))
            << "the picture does not fill the client area";
        EXPECT_EQ(shot.count(loader, s.picture), shot.area(loader)) << "the loader";
    }

    // The size of the icon the window shows for `which` (ICON_BIG: Alt+Tab; ICON_SMALL).
    int icon_size(WPARAM which) const {
        const auto icon =
            reinterpret_cast<HICON>(SendMessageW(window_.handle(), WM_GETICON, which, 0));
        ICONINFO info{};
        if (!icon || !GetIconInfo(icon, &info)) return 0;
        BITMAP bitmap{};
        const bool got =
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        return got ? bitmap.bmWidth : 0;
    }

    test::TempFolder folder_;  // puts the current directory back when it goes
    Win32SplashWindow window_{GetModuleHandleW(nullptr)};
};

TEST_F(DpiChangeTest, TheWindowTakesTheNewScaleWholeAndTheSuggestedPlace) {
    expect_window_at(k100);

    // The system asks for the size at 144 DPI first: the layout's, not 1.5 times today's.
    const SIZE asked = asked_size(144);
    EXPECT_EQ(asked.cx, 675 + 2);
    EXPECT_EQ(asked.cy, 875 + 2);
    change_scale(144, {100, 60, 100 + asked.cx, 60 + asked.cy});
    EXPECT_EQ(frame().left, 100);
    EXPECT_EQ(frame().top, 60);
    EXPECT_EQ(frame().right - frame().left, asked.cx);
    EXPECT_EQ(frame().bottom - frame().top, asked.cy);
    expect_window_at(k150);

    // And back, to a rectangle the system scaled by itself.
    change_scale(96, {200, 100, 200 + 301, 100 + 381});
    EXPECT_EQ(frame().left, 200);
    EXPECT_EQ(frame().top, 100);
    EXPECT_EQ(frame().right - frame().left, 452);
    EXPECT_EQ(frame().bottom - frame().top, 571);
    expect_window_at(k100);
}

TEST_F(DpiChangeTest, ASuggestedPlaceOffTheDesktopIsPulledBackOntoIt) {
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const SIZE asked = asked_size(144);
    // Half off the right and bottom edges, as a window dragged there is.
    const RECT off{work.right - asked.cx / 2, work.bottom - 100, work.right + asked.cx / 2,
                   work.bottom - 100 + asked.cy};
    change_scale(144, off);
    const RECT r = frame();
    EXPECT_EQ(r.right - r.left, asked.cx);
    EXPECT_EQ(r.bottom - r.top, asked.cy);
    EXPECT_LE(r.right, work.right);
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    // Moved as little as it takes: flush with the right edge, and with the bottom edge or,
    // taller than the work area, with the top.
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.top, asked.cy <= work.bottom - work.top ? work.bottom - asked.cy : work.top);
    expect_window_at(k150);
}

// The taskbar's and Alt+Tab's icons are drawn for the window's scale, from the icon's own
// images (64, 48, 32, 24 and 16 pixels), and made again when the scale changes.
TEST_F(DpiChangeTest, TheIconsAreMadeForTheWindowsScale) {
    // The system's sizes at 96 DPI here: 32 and 16.
    const int big = GetSystemMetrics(SM_CXICON), small = GetSystemMetrics(SM_CXSMICON);
    EXPECT_EQ(icon_size(ICON_BIG), big);
    EXPECT_EQ(icon_size(ICON_SMALL), small);
    change_scale(144, {100, 60, 100 + asked_size(144).cx, 60 + asked_size(144).cy});
    EXPECT_EQ(icon_size(ICON_BIG), MulDiv(big, 144, 96));
    EXPECT_EQ(icon_size(ICON_SMALL), MulDiv(small, 144, 96));
    change_scale(192, {100, 60, 100 + asked_size(192).cx, 60 + asked_size(192).cy});
    EXPECT_EQ(icon_size(ICON_BIG), MulDiv(big, 192, 96));
    EXPECT_EQ(icon_size(ICON_SMALL), MulDiv(small, 192, 96));
    change_scale(96, {100, 60, 100 + asked_size(96).cx, 60 + asked_size(96).cy});
    EXPECT_EQ(icon_size(ICON_BIG), big);
}

// A minimised window is left where it is; restored, it has the new scale's size. (Wine shows
// one monitor here: the work areas of several are the host tests' to show.)
TEST_F(DpiChangeTest, AMinimisedWindowStaysWhereItIs) {
    ShowWindow(window_.handle(), SW_MINIMIZE);
    if (!IsIconic(window_.handle())) GTEST_SKIP() << "this system does not minimise the window";
    const RECT minimised = frame();
    const SIZE asked = asked_size(144);
    change_scale(144, {100, 60, 100 + asked.cx, 60 + asked.cy});
    EXPECT_TRUE(IsIconic(window_.handle()));
    const RECT after = frame();
    EXPECT_TRUE(EqualRect(&after, &minimised))
        << after.left << "," << after.top << " was " << minimised.left << "," << minimised.top;
    EXPECT_EQ(window_.dpi(), 144);

    ShowWindow(window_.handle(), SW_RESTORE);
    const RECT restored = frame();
    EXPECT_EQ(restored.right - restored.left, asked.cx);
    EXPECT_EQ(restored.bottom - restored.top, asked.cy);
}

// Wherever the system suggests, the window ends inside the work area of the monitor that
// the suggestion lies on.
TEST_F(DpiChangeTest, TheWindowEndsInTheWorkAreaOfTheMonitorItLandsOn) {
    const SIZE asked = asked_size(144);
    for (const POINT corner : {POINT{-200, -100}, POINT{10, 5000}, POINT{5000, 10}}) {
        SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
        const RECT suggested{corner.x, corner.y, corner.x + asked.cx, corner.y + asked.cy};
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        ASSERT_TRUE(
            GetMonitorInfoW(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &monitor));
        change_scale(144, suggested);
        const RECT r = frame();
        const RECT& work = monitor.rcWork;
        EXPECT_GE(r.left, work.left);
        EXPECT_LE(r.right, work.right);
        EXPECT_GE(r.top, work.top);
        if (asked.cy <= work.bottom - work.top) {
            EXPECT_LE(r.bottom, work.bottom);
        }
        EXPECT_EQ(MonitorFromWindow(window_.handle(), MONITOR_DEFAULTTONULL),
                  MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
    }
}

}  // namespace
}  // namespace korvel::win32
