#pragma once
// Dialog units: the window font's average character width / 4 horizontally and its
// character height / 8 vertically. The conversion rounds as the system's dialog manager
// does, so a window laid out here matches one built from a dialog template.
#include <string_view>

#include "ui/geometry.h"
#include "ui/splash_layout.h"

namespace korvel::ui {

// The average character width of a font is taken from the extent of these 52 letters.
inline constexpr std::wstring_view kAverageWidthSample =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct BaseUnits {
    int x = 0;  // average character width, pixels
    int y = 0;  // character height, pixels
    friend bool operator==(const BaseUnits& a, const BaseUnits& b) {
        return a.x == b.x && a.y == b.y;
    }
};

// sample_extent: width in pixels of kAverageWidthSample in the font; char_height: the
// font's height (ascent + descent).
BaseUnits base_units(int sample_extent, int char_height);

// number * numerator / denominator, rounded to the nearest integer, halves away from zero;
// -1 when the denominator is 0 or the result does not fit (the system's MulDiv).
int mul_div(int number, int numerator, int denominator);

int dlu_to_px_x(int dlu, BaseUnits units);
int dlu_to_px_y(int dlu, BaseUnits units);

// Client size of a window described in dialog units.
Size client_size(const WindowSpec& window, BaseUnits units);

// A control's own choice of a height given as kDefault, in pixels: a push button takes its
// caption's height plus the usual margins (3 dialog units above and below), a progress
// bar the character height of the window font.
int default_button_height(int caption_height, BaseUnits units);

// A control's rectangle in client pixels. `natural` is the size the control chooses for a
// width or height given as kDefault (see default_button_height; a picture's own size).
Rect control_rect(const ControlSpec& control, BaseUnits units, Size natural);

}  // namespace korvel::ui
