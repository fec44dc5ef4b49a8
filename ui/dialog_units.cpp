/*
 * Turns dialog units into pixels: base_units measures the font, and the other functions scale by
 * its result through mul_div, so they share one rounding rule.
 */
#include "ui/dialog_units.h"

#include <climits>
#include <cstdint>

namespace korvel::ui {

BaseUnits base_units(int sample_extent, int char_height) {
    // The letters are 26 pairs; the width is rounded to the nearest whole pixel.
    return {(sample_extent / 26 + 1) / 2, char_height};
}

int mul_div(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The product of two ints always fits in 64 bits. Rounding works on magnitudes and the sign
    // returns last, so -5 * 1 / 2 becomes (5 + 1) / 2 = 3, then -3.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = denominator < 0 ? -static_cast<std::int64_t>(denominator)
                                                 : static_cast<std::int64_t>(denominator);
    const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
    if (rounded > INT_MAX) return -1;
    return static_cast<int>(negative ? -rounded : rounded);
}

int dlu_to_px_x(int dlu, BaseUnits units) { return mul_div(dlu, units.x, 4); }
int dlu_to_px_y(int dlu, BaseUnits units) { return mul_div(dlu, units.y, 8); }

Size client_size(const WindowSpec& window, BaseUnits units) {
    return {dlu_to_px_x(window.width_dlu, units), dlu_to_px_y(window.height_dlu, units)};
}

int default_button_height(int caption_height, BaseUnits units) {
    // One margin is rounded and then doubled, which keeps top and bottom equal: at 15 pixels a
    // character, 3 units are 6 pixels and both margins 12, where 6 units at once would give 11.
    return caption_height + 2 * dlu_to_px_y(3, units);
}

Rect control_rect(const ControlSpec& control, BaseUnits units, Size natural) {
    const int left = dlu_to_px_x(control.x, units);
    const int top = dlu_to_px_y(control.y, units);
    const int width = control.width == kDefault ? natural.width : dlu_to_px_x(control.width, units);
    const int height =
        control.height == kDefault ? natural.height : dlu_to_px_y(control.height, units);
    return {left, top, left + width, top + height};
}

}  // namespace korvel::ui
