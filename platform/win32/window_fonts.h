#pragma once
// Fonts of the window engine: a font described by ui::FontSpec made real at a DPI, and
// the dialog base units measured from it.
#include <windows.h>

#include <cstdint>

#include "platform/win32/unique_any.h"
#include "ui/dialog_units.h"
#include "ui/splash_layout.h"

namespace korvel::win32 {

// The screen's device context for measuring, released when it goes.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_) (void)ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// Dots per inch of the system (the launcher is system-DPI aware).
int system_dpi();

// A control's font: each attribute given as kFromWindow (or an empty face) is the
// window font's.
unique_hfont create_font(const ui::FontSpec& font, const ui::FontSpec& window_font, int dpi);

// The engine's colour encoding (0x00BBGGRR or a system colour index with the top bit set).
COLORREF to_colorref(std::uint32_t colour);

struct FontMetrics {
    ui::BaseUnits units;
    int char_height = 0;
};
FontMetrics measure(HFONT font);

}  // namespace korvel::win32
