// A change of the display's scale (the user changed it, or the window went to a monitor of
// another scale): the window takes the new DPI whole, its fonts, its layout in dialog
// units, the close control and its pictures, as if it had been opened at it.
#include "platform/win32/window/splash_window.h"

#include "platform/win32/window/monitors.h"
#include "ui/display_scale.h"

namespace korvel::win32 {

// WM_GETDPISCALEDSIZE: the size the layout gives at the new DPI, which is not the old size
// scaled (dialog units round), so that the rectangle the system then suggests fits it.
bool Win32SplashWindow::on_get_dpi_scaled_size(int dpi, SIZE* size) const {
    if (!size || dpi <= 0) return false;
    const unique_hfont font = create_font(window_attributes_, dpi);
    const FontMetrics metrics = measure(font.get());
    if (metrics.units.x <= 0 || metrics.units.y <= 0) return false;
    const ui::Size outer = outer_size_at(ui::client_size(spec_, metrics.units), dpi);
    *size = {outer.width, outer.height};
    return true;
}

// WM_DPICHANGED: the new scale, with icons made for it, then the rectangle the system
// suggests, kept inside the work area of the monitor it lands on. A minimised window stays
// where it is: it takes its new size when it is restored.
void Win32SplashWindow::on_dpi_changed(int dpi, const RECT& suggested) {
    if (!window_ || dpi <= 0) return;
    apply_dpi(dpi);
    make_icons();
    const ui::Size outer = outer_size();
    if (IsIconic(window_.get())) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        if (!GetWindowPlacement(window_.get(), &placement)) return;
        RECT& normal = placement.rcNormalPosition;
        normal.right = normal.left + outer.width;
        normal.bottom = normal.top + outer.height;
        placement.showCmd = SW_SHOWMINNOACTIVE;  // stays minimised, and is not activated
        (void)SetWindowPlacement(window_.get(), &placement);
        return;
    }
    const ui::Rect place =
        ui::place_after_scale_change(from_rect(suggested), outer, monitors_now());
    (void)SetWindowPos(window_.get(), nullptr, place.left, place.top, place.width(), place.height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

// Fonts, dialog units and every control's place made again at `dpi`, and the pictures
// made for their new sizes.
void Win32SplashWindow::apply_dpi(int dpi) {
    dpi_ = dpi;
    lay_out();
    fit_pictures();
    if (window_) (void)InvalidateRect(window_.get(), nullptr, FALSE);
}

}  // namespace korvel::win32
