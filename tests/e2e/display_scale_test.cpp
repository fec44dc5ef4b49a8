// The splash window at 100, 150 and 200 % as the user sees it: the size its layout gives
// at that scale, and a picture as sharp as the 2x drawing allows. Under wine only the scale
// at start-up can be set (LogPixels before the start).
//
// Sharpness: the picture's edge energy (the sum of the squared differences between
// neighbouring pixels' brightness) over the emblem and the word mark, divided by that of
// the reference: the 2x drawing's last frame scaled to the client area by area averaging
// (at 100 %, the 1x drawing, which the window shows as it is). Blur spreads an edge over
// more pixels in smaller steps, which squares count far less: a picture stretched from the
// 1x drawing stays near half, the 2x drawing scaled down near 1. The test prints the
// figures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "dpi_override.h"
#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;  // the dialog driver

namespace {

constexpr int kImageWidth = 450;  // the splash picture at 1x
constexpr int kImageHeight = 569;
// Where the emblem and the word mark are, in 1x pixels: the edges that blur.
constexpr RECT kArtAt1x{100, 70, 350, 310};
constexpr double kSharpEnough = 0.8;

// A picture's brightness, as doubles.
struct Grey {
    int width = 0, height = 0;
    std::vector<double> v;
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
};

Grey grey_of(const Picture& p) {
    Grey g{p.width(), p.height(),
           std::vector<double>(static_cast<std::size_t>(p.width()) * p.height())};
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const Rgb c = p.at(x, y);
            g.v[static_cast<std::size_t>(y) * g.width + x] =
                0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        }
    return g;
}

// One dimension of an area-averaging scale: each target pixel is the mean of the source
// it covers, partly covered pixels by their share.
std::vector<std::vector<std::pair<int, double>>> area_weights(int from, int to) {
    std::vector<std::vector<std::pair<int, double>>> weights(static_cast<std::size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
        const double begin = t * ratio, end = (t + 1) * ratio;
        for (int s = static_cast<int>(std::floor(begin));
             s < std::min(from, static_cast<int>(std::ceil(end))); ++s) {
            const double share = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            if (share > 0) weights[static_cast<std::size_t>(t)].push_back({s, share / ratio});
        }
    }
    return weights;
}

Grey scaled_by_area(const Grey& source, int width, int height) {
    const auto wx = area_weights(source.width, width), wy = area_weights(source.height, height);
    Grey rows{width, source.height,
              std::vector<double>(static_cast<std::size_t>(width) * source.height)};
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (const auto& [s, w] : wx[static_cast<std::size_t>(x)]) sum += w * source.at(s, y);
            rows.v[static_cast<std::size_t>(y) * width + x] = sum;
        }
    Grey out{width, height, std::vector<double>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (const auto& [s, w] : wy[static_cast<std::size_t>(y)]) sum += w * rows.at(x, s);
            out.v[static_cast<std::size_t>(y) * width + x] = sum;
        }
    return out;
}

double edge_energy(const Grey& g, const RECT& area) {
    double sum = 0;
    for (int y = area.top; y + 1 < area.bottom; ++y)
        for (int x = area.left; x + 1 < area.right; ++x) {
            const double dx = g.at(x + 1, y) - g.at(x, y), dy = g.at(x, y + 1) - g.at(x, y);
            sum += dx * dx + dy * dy;
        }
    return sum;
}

double mean_difference(const Grey& a, const Grey& b, const RECT& area) {
    double sum = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) sum += std::abs(a.at(x, y) - b.at(x, y));
    return sum / ((area.right - area.left) * (area.bottom - area.top));
}

struct ScaleCase {
    const char* name;
    DWORD dpi;
    // 300 x 350 dialog units of 8-point "Microsoft Sans Serif" at that DPI. The test prefix
    // gives that face wine's bitmap "MS Sans Serif" (for Windows' 6 x 13 base units at
    // 96 DPI), whose nearest size at 192 DPI is the one of 144 DPI: 9 x 20 base units there
    // too. (Windows' TrueType face grows on: about 900 x 1138 at 192 DPI.)
    SIZE client;
    // Where the window's corner is: its frame (the client and a 1-pixel border) centred on
    // the test display's work area (1280 x 1024, no taskbar), rounded down; worked out by
    // hand.
    POINT corner;
};

class DisplayScaleTest : public HeldSplashTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(DisplayScaleTest, TheWindowHasItsLayoutsSizeAndThePictureIsAsSharpAsThe2xDrawing) {
    const ScaleCase& c = GetParam();
    const std::string frame_path = KORVEL_E2E_SPLASH_FRAME_2X;
    const std::string frame_path_1x = KORVEL_E2E_SPLASH_FRAME;
    if (frame_path.empty() || frame_path_1x.empty())
        GTEST_SKIP() << "no composed splash frame (ImageMagick)";
    DpiOverride dpi(c.dpi);
    ASSERT_TRUE(dpi.ok()) << "cannot set the system DPI";
    ASSERT_NO_FATAL_FAILURE(open_held_by_message());

    RECT client{};
    ASSERT_TRUE(GetClientRect(splash_, &client));
    EXPECT_EQ(client.right, c.client.cx);
    EXPECT_EQ(client.bottom, c.client.cy);
    RECT frame{};
    GetWindowRect(splash_, &frame);
    const RECT area = work_area();
    ASSERT_EQ(area.right - area.left, 1280) << "not the test display";
    ASSERT_EQ(area.bottom - area.top, 1024) << "not the test display";
    EXPECT_EQ(frame.left, c.corner.x);
    EXPECT_EQ(frame.top, c.corner.y);

    // The animation plays once (about 1.7 s); then two shots in a row are the same.
    const RECT on_screen = client_rect_on_screen(splash_);
    Sleep(1800);
    Picture shot = Picture::capture(on_screen), before;
    ASSERT_TRUE(wait_until(
        [&] {
            before = shot;
            Sleep(300);
            shot = Picture::capture(on_screen);
            return !shot.empty() && !before.empty() &&
                   mean_difference(grey_of(shot), grey_of(before),
                                   {0, 0, shot.width(), shot.height()}) == 0;
        },
        kStartTimeout))
        << "the picture never settled";

    const bool at_1x = shot.width() == kImageWidth && shot.height() == kImageHeight;
    const Picture drawing = Picture::load_bmp(windows_path(at_1x ? frame_path_1x : frame_path));
    ASSERT_EQ(drawing.width(), (at_1x ? 1 : 2) * kImageWidth);
    const Grey reference = scaled_by_area(grey_of(drawing), shot.width(), shot.height());
    const Grey seen = grey_of(shot);
    const RECT art{kArtAt1x.left * shot.width() / kImageWidth,
                   kArtAt1x.top * shot.height() / kImageHeight,
                   kArtAt1x.right * shot.width() / kImageWidth,
                   kArtAt1x.bottom * shot.height() / kImageHeight};
    const double sharpness = edge_energy(seen, art) / edge_energy(reference, art);
    const double difference = mean_difference(seen, reference, art);
    std::printf(
        "%lu DPI, client %d x %d: sharpness %.3f of the %s drawing's, mean difference "
        "%.2f of 255\n",
        static_cast<unsigned long>(c.dpi), shot.width(), shot.height(), sharpness,
        at_1x ? "1x" : "2x", difference);
    RecordProperty("sharpness", std::to_string(sharpness));
    if (sharpness < kSharpEnough) shot.save_bmp(artifact_path(L"screen.bmp"));
    EXPECT_GE(sharpness, kSharpEnough) << "the picture is softer than its 2x drawing allows";
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, DisplayScaleTest,
                         ::testing::Values(ScaleCase{"at96", 96, {450, 569}, {414, 226}},
                                           ScaleCase{"at144", 144, {675, 875}, {301, 73}},
                                           ScaleCase{"at192", 192, {675, 875}, {301, 73}}),
                         case_name<ScaleCase>);

}  // namespace
}  // namespace korvel::e2e
