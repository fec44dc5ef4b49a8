// WM_SETTINGCHANGE and WM_SYSCOLORCHANGE: high contrast switched on or off, or the
// system's colours changed. The window takes its colours from ui/contrast.h and paints
// itself again in them.
#include "platform/win32/window/splash_window.h"
#include "ui/font_layout.h"

namespace korvel::win32 {

void Win32SplashWindow::read_contrast() {
    HIGHCONTRASTW high{};
    high.cbSize = sizeof(high);
    contrast_.high = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(high), &high, 0) &&
                     (high.dwFlags & HCF_HIGHCONTRASTON);
    contrast_.system = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT),
                        GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
}

// Many settings change without touching the window: it is painted again only when its
// colours did.
void Win32SplashWindow::on_settings_changed() {
    const ui::Contrast before = contrast_;
    read_contrast();
    bool changed = contrast_ != before;
    // A colour given as a system colour index follows the system's.
    for (auto& c : controls_) {
        if (!ui::shows_text(c.layout.kind)) continue;
        const COLORREF colour = to_colorref(c.attributes.colour);
        changed = changed || colour != c.colour;
        c.colour = colour;
    }
    if (changed && window_) (void)InvalidateRect(window_.get(), nullptr, FALSE);
}

}  // namespace korvel::win32
