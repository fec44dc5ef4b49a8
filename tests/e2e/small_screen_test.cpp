// A window made larger than the screen by the site's font stays usable: on a 1024 x 768
// screen, [AnyFont] FontSize=12 makes it 677 x 877 pixels; its top edge and its close
// control stay on the screen, and a click on the close control ends the launcher. It needs
// a screen smaller than the window: ctest runs it as e2e.small_screen on a display and
// prefix of its own; elsewhere it skips and says why.
#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {
namespace {

using drive::wait_until;

class SmallScreen : public E2eTest {};

TEST_F(SmallScreen, AReFontedWindowKeepsItsTopEdgeAndCloseControlOnTheScreen) {
    add_stand_in();
    write_file(program_folder() + L"\\korvel.INI", "[AnyFont]\r\nFontSize=12\r\n");
    // The accounting program takes long to come up: only the close control ends the wait.
    Process launcher = start_launcher(L"", L"sleep:60000");
    ASSERT_TRUE(launcher);
    const HWND splash = wait_for_splash_window(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_NE(splash, nullptr) << "no splash window; launcher exit code " << launcher.exit_code();

    // The window is shown before the font override makes it larger.
    RECT frame{};
    const RECT area = work_area();
    const auto taller_than_screen = [&] {
        return GetWindowRect(splash, &frame) && frame.bottom - frame.top > area.bottom - area.top;
    };
    if (!wait_until(taller_than_screen, 5s))
        GTEST_SKIP() << "the screen (" << area.right - area.left << " x " << area.bottom - area.top
                     << " work area) is not smaller than the window ("
                     << frame.right - frame.left << " x " << frame.bottom - frame.top
                     << "): run it as e2e.small_screen";
    // And moved onto the screen right after, by the same step.
    (void)wait_until(
        [&] { return GetWindowRect(splash, &frame) && frame.top == area.top; }, kStartTimeout);

    EXPECT_EQ(frame.top, area.top) << "its top edge is not on the screen's";
    EXPECT_GE(frame.left, area.left);
    EXPECT_LE(frame.right, area.right) << "its right side, with the close control, is off";

    // The close "X" (281, 1, 18 dialog units wide, of the 300 x 350 of the client area) is
    // drawn white where it belongs, on the screen.
    const RECT client = client_rect_on_screen(splash);
    const LONG width = client.right - client.left, height = client.bottom - client.top;
    const RECT close{client.left + width * 281 / 300, client.top + height / 350,
                     client.left + width * 299 / 300, client.top + height * 12 / 350};
    ASSERT_LE(close.right, area.right);
    ASSERT_GE(close.top, area.top);
    Picture shot;
    int white = 0;
    const bool seen = wait_until(
        [&] {
            shot = Picture::capture(close);
            white = shot.count({0, 0, shot.width(), shot.height()},
                               [](Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; });
            return white >= 20;
        },
        5s, 100ms);
    if (!seen) (void)shot.save_bmp(artifact_path(L"close.bmp"));
    EXPECT_TRUE(seen) << "no close X to be seen at its place (" << white << " white pixels)";

    // In the hand-over wait, where only the close control can end it.
    ASSERT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the stand-in was not started";
    ASSERT_TRUE(launcher.running()) << "exit code " << launcher.exit_code();
    click_at({(close.left + close.right) / 2, (close.top + close.bottom) / 2});
    EXPECT_TRUE(ended(launcher)) << "the close control did not end the launcher";
}

}  // namespace
}  // namespace korvel::e2e
