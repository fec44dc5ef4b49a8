/*
 * Settles the fonts of the window and its controls and lays both out again when a font changes the
 * base units. resolve_font fills a control's gaps from the window's font, and decode_style splits
 * a packed style into weight and flags. The relaid functions take the units before and after the
 * change, and the current rectangles must still be in the old units.
 */
#include "ui/font_layout.h"

namespace korvel::ui {
namespace {

constexpr int kMaxWeight = 1000;

int pick(int value, int window_value) { return value == kFromWindow ? window_value : value; }

// Pixels that keep their (fractional) dialog units when the unit changes; a unit of 0 (a
// font that could not be measured) leaves them as they are.
int rescale(int pixels, int unit_before, int unit_after) {
    // Without this a unit of 0 before would make mul_div return -1, and one after would shrink the
    // size to 0.
    if (unit_before <= 0 || unit_after <= 0) return pixels;
    return mul_div(pixels, unit_after, unit_before);
}

}  // namespace

FontAttributes resolve_font(const FontSpec& font, const FontSpec& window) {
    FontAttributes resolved;
    resolved.face = std::wstring(font.face.empty() ? window.face : font.face);
    resolved.size = pick(font.points, window.points);
    resolved.style = pick(font.weight, window.weight);
    resolved.charset = pick(font.charset, window.charset);
    // The colour has no fallback to the window's: the font's own value is taken as it is.
    resolved.colour = font.colour;
    return resolved;
}

StyleBits decode_style(std::int32_t style) {
    StyleBits bits;
    const int weight = style & kWeightMask;
    // The mask can let through more than the heaviest weight, so larger values are capped at 1000.
    bits.weight = weight > kMaxWeight ? kMaxWeight : weight;
    bits.fixed_pitch = (style & kStyleFixedPitch) != 0;
    bits.italic = (style & kStyleItalic) != 0;
    bits.underline = (style & kStyleUnderline) != 0;
    bits.strike_out = (style & kStyleStrikeout) != 0;
    return bits;
}

Rect relaid_control_rect(const ControlSpec& control, const Rect& now, BaseUnits before,
                         BaseUnits after) {
    // The position comes from the spec, not from `now`. A kDefault size has no units in the spec,
    // so the present pixels are scaled instead: a width of 75 goes to 100 when the unit goes from
    // 6 to 8.
    const int left = dlu_to_px_x(control.x, after);
    const int top = dlu_to_px_y(control.y, after);
    const int width = control.width == kDefault ? rescale(now.width(), before.x, after.x)
                                                : dlu_to_px_x(control.width, after);
    const int height = control.height == kDefault ? rescale(now.height(), before.y, after.y)
                                                  : dlu_to_px_y(control.height, after);
    return {left, top, left + width, top + height};
}

Rect relaid_window_rect(const Rect& now, Size outer, BaseUnits before, BaseUnits after) {
    // Only the corner is scaled; the caller supplies the outer size already worked out for the new
    // font.
    return rect_at(rescale(now.left, before.x, after.x), rescale(now.top, before.y, after.y),
                   outer);
}

}  // namespace korvel::ui
