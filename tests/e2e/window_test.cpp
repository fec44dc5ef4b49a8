// The splash window as the user sees it: its frame, size and place, what it shows when it
// opens, and the ways to close it.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

// Client-area rectangles in pixels at 96 DPI with the 6 x 13 dialog base units of the
// window font (dialog units x 6/4, y 13/8).
constexpr RECT kCloseX{421, 0, 450, 30};        // 281, 1, 18 x default: a little margin around it
constexpr RECT kCloseXInside{424, 4, 447, 17};  // surely within it, where a click must land
struct NamedArea {
    const char* name;
    RECT area;
};
constexpr NamedArea kStatusAreas[] = {
    {"status text", {16, 375, 424, 392}},
    {"progress bar and loader", {121, 398, 322, 412}},
    {"copyright lines", {58, 497, 382, 530}},
};

constexpr RECT kWholeClient{0, 0, 450, 569};

bool inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool close_to(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

bool white(Rgb c) { return c.r >= 240 && c.g >= 240 && c.b >= 240; }
bool text_red(Rgb c) { return c.r >= 200 && c.g <= 80 && c.b <= 80; }

// Pixels that differ from the splash image outside the close X, by where they lie.
std::string differences(const Picture& shot, const Picture& image, Picture* map) {
    int total = 0;
    int by_area[std::size(kStatusAreas)] = {};
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (inside(kCloseX, x, y) || close_to(shot.at(x, y), image.at(x, y))) continue;
            ++total;
            if (map) map->set(x, y, {255, 0, 255});
            for (std::size_t i = 0; i < std::size(kStatusAreas); ++i)
                if (inside(kStatusAreas[i].area, x, y)) ++by_area[i];
        }
    }
    if (total == 0) return {};
    std::string report = std::to_string(total) + " pixels differ from the splash image";
    for (std::size_t i = 0; i < std::size(kStatusAreas); ++i)
        report += std::string(", ") + kStatusAreas[i].name + ": " + std::to_string(by_area[i]);
    return report;
}

using SplashWindowTest = HeldSplashTest;

TEST_F(SplashWindowTest, HasNoCaptionItsSizeAndItsPlaceInTheWorkArea) {
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());

    const LONG style = GetWindowLongW(splash_, GWL_STYLE);
    const LONG ex_style = GetWindowLongW(splash_, GWL_EXSTYLE);
    EXPECT_NE(style & WS_CAPTION, WS_CAPTION) << "it has a title bar";
    EXPECT_EQ(text_of(splash_), L"") << "it has a title";
    EXPECT_TRUE(style & WS_BORDER) << "no border";
    EXPECT_FALSE(style & WS_THICKFRAME) << "it can be resized";
    EXPECT_TRUE(style & WS_SYSMENU) << "no system menu";
    EXPECT_TRUE(style & WS_MINIMIZEBOX) << "no minimise command";
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "it has a maximise command";
    EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW) << "no taskbar button";

    RECT client{};
    GetClientRect(splash_, &client);
    EXPECT_EQ(client.right - client.left, 450);
    EXPECT_EQ(client.bottom - client.top, 569);

    RECT frame{};
    GetWindowRect(splash_, &frame);
    const RECT area = work_area();
    const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
    EXPECT_EQ(frame.left, std::max(area.left, (area.left + area.right - width) / 2));
    EXPECT_EQ(frame.top, std::max(area.top, (area.top + area.bottom - height) / 2));

    // Whatever the window is made of, nothing but the close X may be visible on it.
    const RECT on_screen = client_rect_on_screen(splash_);
    for (HWND child = GetWindow(splash_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT r{};
        GetWindowRect(child, &r);
        EXPECT_TRUE(inside(kCloseX, r.left - on_screen.left, r.top - on_screen.top) &&
                    inside(kCloseX, r.right - 1 - on_screen.left, r.bottom - 1 - on_screen.top))
            << "a visible " << class_of(child) << " \"" << text_of(child) << "\" at "
            << r.left - on_screen.left << ", " << r.top - on_screen.top;
    }
}

TEST_F(SplashWindowTest, ShowsOnlyTheSplashImageAndTheCloseX) {
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());
    const RECT client = client_rect_on_screen(splash_);
    ASSERT_EQ(client.right - client.left, 450);
    ASSERT_EQ(client.bottom - client.top, 569);

    const std::string frame_path = KORVEL_E2E_SPLASH_FRAME;
    const Picture image =
        frame_path.empty() ? Picture() : Picture::load_bmp(windows_path(frame_path));
    Picture shot;
    std::string report;
    if (!image.empty()) {
        ASSERT_EQ(image.width(), 450);
        ASSERT_EQ(image.height(), 569);
        // The animation plays once, about 1.7 s, and stays on its last picture.
        const bool settled = wait_until(
            [&] {
                shot = Picture::capture(client);
                report = shot.empty() ? "no screenshot" : differences(shot, image, nullptr);
                return report.empty();
            },
            kStartTimeout, std::chrono::milliseconds(250));
        if (!settled && !shot.empty()) {
            Picture map = shot;
            differences(shot, image, &map);
            shot.save_bmp(artifact_path(L"screen.bmp"));
            map.save_bmp(artifact_path(L"differences.bmp"));
        }
        EXPECT_TRUE(settled) << report;
        const int x_pixels = shot.count(kCloseX, [&](Rgb) { return true; });
        int changed = 0;
        for (int y = kCloseX.top; y < kCloseX.bottom; ++y)
            for (int x = kCloseX.left; x < kCloseX.right; ++x)
                if (!close_to(shot.at(x, y), image.at(x, y))) ++changed;
        EXPECT_GT(changed, 10) << "the close X is not drawn over the image (" << x_pixels
                               << " pixels looked at)";
    } else {
        // Without the composed image (no ImageMagick at build time): the status text is red
        // on the image, so none may be seen where it would be drawn.
        Sleep(2500);
        shot = Picture::capture(client);
        ASSERT_FALSE(shot.empty()) << "no screenshot";
        EXPECT_EQ(shot.count(kStatusAreas[0].area, text_red), 0) << "red text in the status band";
    }
    EXPECT_GT(shot.count(kCloseX, white), 10) << "no white close X";
    EXPECT_EQ(shot.count(kWholeClient, [](Rgb) { return true; }), 450 * 569);
}

struct CloseAction {
    const char* name;
    POINT click;  // in the client area
    bool space;   // instead: Space while the X has the focus
};
void PrintTo(const CloseAction& c, std::ostream* out) { *out << c.name; }

const CloseAction kCloseActions[] = {
    {"ClickInTheMiddle", {435, 10}, false},
    {"ClickNearTheTopLeft", {kCloseXInside.left, kCloseXInside.top}, false},
    {"ClickNearTheBottomRight", {kCloseXInside.right - 1, kCloseXInside.bottom - 1}, false},
    {"SpaceWithTheFocus", {}, true},
};

class CloseTest : public WaitingLauncherTest, public ::testing::WithParamInterface<CloseAction> {};

TEST_P(CloseTest, ClosesTheLauncherDuringTheWait) {
    ASSERT_NO_FATAL_FAILURE(open_waiting());
    if (GetParam().space) {
        SetForegroundWindow(splash_);
        press_key(VK_SPACE);
    } else {
        const RECT client = client_rect_on_screen(splash_);
        click_at({client.left + GetParam().click.x, client.top + GetParam().click.y});
    }
    expect_closed_without_asking();
}

INSTANTIATE_TEST_SUITE_P(Window, CloseTest, ::testing::ValuesIn(kCloseActions),
                         case_name<CloseAction>);

using SessionEndTest = WaitingLauncherTest;

TEST_F(SessionEndTest, ClosesTheLauncherWithoutAsking) {
    ASSERT_NO_FATAL_FAILURE(open_waiting());
    DWORD_PTR may_end = 0;
    ASSERT_TRUE(
        SendMessageTimeoutW(splash_, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &may_end))
        << "the window does not answer";
    EXPECT_NE(may_end, 0u) << "the launcher holds up the end of the session";
    SendMessageTimeoutW(splash_, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    expect_closed_without_asking();
}

}  // namespace
}  // namespace korvel::e2e
