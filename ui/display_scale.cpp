/*
 * Pure arithmetic with no shared state. For a picture, logical_size() brings a drawing back to 1x,
 * picture_size_at() turns that into the size at a DPI, and picture_scale_for() and
 * picture_file_name() choose and name the drawing to scale from; scaled_area() then carries source
 * changes to the target. The window's placement is separate and relies on the monitor functions.
 */
#include "ui/display_scale.h"

#include <algorithm>
#include <iterator>

#include "ui/dialog_units.h"
#include "ui/placement.h"

namespace korvel::ui {
namespace {

// a * b / c rounded down and up, in 64 bits.
long long floor_div(long long a, long long b) {
    // Division truncates towards zero, so a negative inexact quotient needs one less: -3 / 2 gives
    // -1, and the floor is -2.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
long long ceil_div(long long a, long long b) { return -floor_div(-a, b); }

}  // namespace

int picture_scale_for(Size logical, Size target) {
    // Relies on kPictureScales being in ascending order. A 100 x 50 picture shown at 150 x 75
    // passes over 1x and takes 2x.
    for (int scale : kPictureScales)
        if (logical.width * scale >= target.width && logical.height * scale >= target.height)
            return scale;
    return kPictureScales[std::size(kPictureScales) - 1];
}

std::wstring picture_file_name(std::wstring_view name, int scale) {
    std::wstring file(name);
    if (scale == 1) return file;
    const std::size_t dot = file.rfind(L'.');
    // Without an extension the suffix goes at the end.
    const std::size_t at = dot == std::wstring::npos ? file.size() : dot;
    return file.insert(at, L".scale-" + std::to_wstring(scale * 100));
}

Size logical_size(Size pixels, int scale) {
    if (scale <= 1) return pixels;
    return {(pixels.width + scale - 1) / scale, (pixels.height + scale - 1) / scale};
}

Size picture_size_at(Size logical, int dpi) {
    return {mul_div(logical.width, dpi, kDefaultDpi), mul_div(logical.height, dpi, kDefaultDpi)};
}

Rect scaled_area(Rect changed, Size source, Size target) {
    if (changed.empty() || source.width <= 0 || source.height <= 0) return {};
    const Rect whole{0, 0, target.width, target.height};
    if (source == target) {
        return {std::max(changed.left, 0), std::max(changed.top, 0),
                std::min(changed.right, whole.right), std::min(changed.bottom, whole.bottom)};
    }
    // A filter of radius 2 (cubic) reaches two source pixels, or two target pixels when
    // shrinking, around each pixel; one more for rounding.
    const auto reach = [](int from, int to) {
        // Shrinking 200 to 100 gives 2 * 2 + 1 = 5 source pixels; enlarging gives 2 * 1 + 1 = 3.
        return static_cast<int>(2 * std::max<long long>(1, ceil_div(from, to))) + 1;
    };
    const int rx = reach(source.width, target.width), ry = reach(source.height, target.height);
    // The product is formed in 64 bits, as it could overflow an int. With 200 scaled to 100, a
    // change from 50 to 60 becomes 45 to 65, then 22 to 33.
    const long long left =
        floor_div(static_cast<long long>(changed.left - rx) * target.width, source.width);
    const long long top =
        floor_div(static_cast<long long>(changed.top - ry) * target.height, source.height);
    const long long right =
        ceil_div(static_cast<long long>(changed.right + rx) * target.width, source.width);
    const long long bottom =
        ceil_div(static_cast<long long>(changed.bottom + ry) * target.height, source.height);
    return {static_cast<int>(std::max<long long>(left, 0)),
            static_cast<int>(std::max<long long>(top, 0)),
            static_cast<int>(std::min<long long>(right, whole.right)),
            static_cast<int>(std::min<long long>(bottom, whole.bottom))};
}

Rect place_after_scale_change(Rect suggested, Size outer, const std::vector<Monitor>& monitors) {
    // Takes just the corner from the suggestion; its size is ignored in favour of `outer`.
    const Rect window = rect_at(suggested.left, suggested.top, outer);
    const auto monitor = monitor_of(window, monitors);
    return monitor ? kept_inside(window, monitors[*monitor].work) : window;
}

}  // namespace korvel::ui
