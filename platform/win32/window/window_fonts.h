#pragma once
// Fonts of the window engine: a font given by its attributes made real at a DPI, and the
// dialog base units measured from it.
#include <windows.h>

#include <cstdint>

#include "platform/win32/unique_any.h"
#include "ui/dialog_units.h"
#include "ui/font_attributes.h"

namespace korvel::win32 {

// Dots per inch of the system (the launcher is system-DPI aware): the screen's LOGPIXELSY.
int system_dpi();

// The font at `dpi`: points become pixels of character height at that DPI, the style value
// its weight, pitch, italic, underline and strike-out.
unique_hfont create_font(const ui::FontAttributes& font, int dpi);

// The engine's colour encoding (0x00BBGGRR or a system colour index with the top bit set).
COLORREF to_colorref(std::uint32_t colour);

struct FontMetrics {
    ui::BaseUnits units;
    int char_height = 0;
};
FontMetrics measure(HFONT font);

}  // namespace korvel::win32
