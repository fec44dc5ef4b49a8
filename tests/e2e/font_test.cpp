// The site's font override and the system's DPI as the user sees them: the splash window
// keeps its layout and grows with its font, its picture scaled to fill it; Disable and the
// absence of keys leave it at 450 x 569.
#include <algorithm>
#include <cstdlib>

#include "dpi_override.h"
#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

// The splash picture at 1x, and the window's client area at 96 DPI.
constexpr int kImageWidth = 450;
constexpr int kImageHeight = 569;
constexpr RECT kCloseXAt96{421, 0, 450, 30};  // with a little margin around it

RECT scaled(const RECT& r, int width, int height) {
    return {r.left * width / kImageWidth, r.top * height / kImageHeight,
            (r.right * width + kImageWidth - 1) / kImageWidth,
            (r.bottom * height + kImageHeight - 1) / kImageHeight};
}

bool inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool white(Rgb c) { return c.r >= 240 && c.g >= 240 && c.b >= 240; }

// Whether each channel of `c` lies within those of the image's pixels around (x, y), give
// or take `slack`: a stretched pixel is its source pixel or a blend of its neighbours.
bool stretched_from(Rgb c, const Picture& image, int x, int y) {
    constexpr int slack = 24;
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int sx = std::clamp(x + dx, 0, image.width() - 1);
            const int sy = std::clamp(y + dy, 0, image.height() - 1);
            const Rgb s = image.at(sx, sy);
            const int v[3] = {s.r, s.g, s.b};
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], v[i]);
                high[i] = std::max(high[i], v[i]);
            }
        }
    }
    const int v[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
        if (v[i] < low[i] - slack || v[i] > high[i] + slack) return false;
    return true;
}

// Pixels of the shot (outside the close X) that are not the splash image stretched to it.
int unstretched_pixels(const Picture& shot, const Picture& image, const RECT& close_x) {
    int wrong = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!inside(close_x, x, y) &&
                !stretched_from(shot.at(x, y), image, x * image.width() / shot.width(),
                                y * image.height() / shot.height()))
                ++wrong;
    return wrong;
}

// The splash window held open by the missing-program message, drawn as at open.
class FontTest : public HeldSplashTest {
protected:
    void write_font_keys(const std::string& keys) const {
        write_file(program_folder() + L"\\korvel.INI", "[AnyFont]\r\n" + keys);
    }

    SIZE client_size() const {
        RECT r{};
        GetClientRect(splash_, &r);
        return {r.right - r.left, r.bottom - r.top};
    }

    RECT frame() const {
        RECT r{};
        GetWindowRect(splash_, &r);
        return r;
    }

    // Where the window opens: centred on the work area (at 96 DPI, 452 x 571 with its border).
    static POINT centred(LONG width, LONG height) {
        const RECT area = work_area();
        return {std::max(area.left, (area.left + area.right - width) / 2),
                std::max(area.top, (area.top + area.bottom - height) / 2)};
    }

    // The window as described at 96 DPI: 450 x 569, centred on the work area.
    void expect_the_described_window() const {
        const SIZE size = client_size();
        EXPECT_EQ(size.cx, 450);
        EXPECT_EQ(size.cy, 569);
        const POINT at = centred(452, 571);
        EXPECT_EQ(frame().left, at.x);
        EXPECT_EQ(frame().top, at.y);
    }

    // The splash picture, once its animation has settled, fills the larger client area,
    // scaled from its 2x drawing, and the close X is drawn white in its scaled place.
    void expect_stretched_picture() {
        const std::string frame_path = KORVEL_E2E_SPLASH_FRAME_2X;
        if (frame_path.empty()) GTEST_SKIP() << "no composed splash frame (ImageMagick)";
        const Picture image = Picture::load_bmp(windows_path(frame_path));
        ASSERT_EQ(image.width(), 2 * kImageWidth);
        ASSERT_EQ(image.height(), 2 * kImageHeight);
        const RECT client = client_rect_on_screen(splash_);
        const SIZE size = client_size();
        const RECT close_x = scaled(kCloseXAt96, size.cx, size.cy);
        Picture shot;
        int wrong = 0;
        const bool settled = wait_until(
            [&] {
                shot = Picture::capture(client);
                wrong = shot.empty() ? -1 : unstretched_pixels(shot, image, close_x);
                return wrong == 0;
            },
            kStartTimeout, std::chrono::milliseconds(250));
        if (!settled && !shot.empty()) shot.save_bmp(artifact_path(L"screen.bmp"));
        ASSERT_FALSE(shot.empty()) << "no screenshot";
        EXPECT_TRUE(settled) << wrong << " of " << shot.width() * shot.height()
                             << " pixels are not the splash picture stretched";
        EXPECT_GT(shot.count(close_x, white), 15) << "no white close X in its scaled place";
    }
};

TEST_F(FontTest, WithoutKeysTheWindowIsAsDescribed) {
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());
    expect_the_described_window();
}

TEST_F(FontTest, DisableKeepsTheWindowWhateverTheOtherKeysSay) {
    write_font_keys(
        "FontName=Courier New\r\nFontSize=14\r\nFontStyle=700\r\nFontCharset=0\r\nDisable=1\r\n");
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());
    expect_the_described_window();
}

TEST_F(FontTest, ALargerSizeGrowsTheWindowAndStretchesThePicture) {
    write_font_keys("FontSize=10\r\n");
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());
    // 300 x 350 dialog units of 10-point "Microsoft Sans Serif" (8 x 16 base units here).
    const SIZE size = client_size();
    EXPECT_EQ(size.cx, 600);
    EXPECT_EQ(size.cy, 700);
    // The corner where the window opened, kept in dialog units: x 8/6, y 16/13.
    const POINT opened = centred(452, 571);
    EXPECT_EQ(frame().left, (opened.x * 8 + 3) / 6);
    EXPECT_EQ(frame().top, (opened.y * 16 + 6) / 13);
    expect_stretched_picture();
}

TEST_F(FontTest, At144DpiTheWindowScalesAndThePictureIsStretched) {
    DpiOverride dpi(144);
    ASSERT_TRUE(dpi.ok()) << "cannot set the system DPI";
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());
    // 8 points at 144 DPI: 9 x 20 base units, so 675 x 875 pixels, centred when it opens.
    const SIZE size = client_size();
    EXPECT_EQ(size.cx, 675);
    EXPECT_EQ(size.cy, 875);
    const POINT at = centred(size.cx + 2, size.cy + 2);
    EXPECT_EQ(frame().left, at.x);
    EXPECT_EQ(frame().top, at.y);
    expect_stretched_picture();
}

}  // namespace
}  // namespace korvel::e2e
