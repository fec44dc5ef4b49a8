#pragma once
// The splash window's fonts as the engine makes them, and its layout after a change of
// font: the description's fonts resolved against the window's, a style value taken apart,
// and every place and size carried over in dialog units.
#include <cstdint>

#include "ui/dialog_units.h"
#include "ui/font_attributes.h"
#include "ui/geometry.h"
#include "ui/splash_layout.h"

namespace korvel::ui {

// Controls of these kinds draw text in a font of their own; the others have none.
constexpr bool shows_text(ControlKind kind) {
    return kind == ControlKind::button || kind == ControlKind::label ||
           kind == ControlKind::display;
}

// A description font with each kFromWindow value (and an empty face) taken from the window's.
FontAttributes resolve_font(const FontSpec& font, const FontSpec& window);

// A style value as a font is made from it. The weight is the low eleven bits, held to the
// system's range of 0 to 1000 (0: the face's own).
struct StyleBits {
    int weight = 0;
    bool fixed_pitch = false;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    bool operator==(const StyleBits& o) const {
        return weight == o.weight && fixed_pitch == o.fixed_pitch && italic == o.italic &&
               underline == o.underline && strike_out == o.strike_out;
    }
};
StyleBits decode_style(std::int32_t style);

// A control's rectangle after the window font has changed from `before` to `after`. What
// the description gives in dialog units is laid out with the new units; a width or height
// the control chose itself (kDefault) keeps the dialog units its pixels had with the old
// units, unrounded, so that an unchanged unit leaves it exactly as it was.
Rect relaid_control_rect(const ControlSpec& control, const Rect& now, BaseUnits before,
                         BaseUnits after);

// The window after the change: its top left corner (screen pixels from the screen's origin)
// keeps its dialog units, measured with the new units; its outer size is `outer`, made from
// the new client size. A larger font can so carry the window past the work area's edge; it
// is not pulled back here (the placement event moves it onto the desktop at the end).
Rect relaid_window_rect(const Rect& now, Size outer, BaseUnits before, BaseUnits after);

}  // namespace korvel::ui
