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

// WM_DPICHANGED: the new scale, then the rectangle the system suggests, kept on the visible
// desktop as the placement step keeps the window.
void Win32SplashWindow::on_dpi_changed(int dpi, const RECT& suggested) {
    if (!window_ || dpi <= 0) return;
    apply_dpi(dpi);
    const ui::Rect place = ui::place_after_scale_change(from_rect(suggested), outer_size(),
                                                        ui::visible_desktop(monitors_now()));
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
