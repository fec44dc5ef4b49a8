// The font override's hold on the splash window: the fonts it has, and a change of font
// that keeps the window's layout in dialog units.
#include "platform/win32/window/splash_window.h"
#include "ui/font_layout.h"

namespace korvel::win32 {

std::vector<ui::ControlFont> Win32SplashWindow::control_fonts() const {
    std::vector<ui::ControlFont> fonts;
    for (const auto& c : controls_)
        if (ui::shows_text(c.layout.kind)) fonts.push_back({c.layout.number, c.attributes});
    return fonts;
}

HFONT Win32SplashWindow::font_handle(int control) const {
    const ControlState* c = find(control);
    return c ? c->font.get() : nullptr;
}

void Win32SplashWindow::refont(const ui::FontAttributes& window_font,
                               const std::vector<ui::ControlFont>& controls) {
    window_attributes_ = window_font;
    for (const auto& f : controls) {
        ControlState* c = find(f.control);
        if (c && ui::shows_text(c->layout.kind)) c->attributes = f.font;
    }
    if (!window_) return;  // open() lays the window out with these fonts

    // Every place in dialog units of the old font, given again in those of the new one.
    const ui::BaseUnits before = units_;
    RECT outer{};
    (void)GetWindowRect(window_.get(), &outer);
    (void)make_fonts();
    for (auto& c : controls_)
        c.rect = to_rect(ui::relaid_control_rect(c.layout, from_rect(c.rect), before, units_));
    const ui::Rect place = ui::relaid_window_rect(from_rect(outer), outer_size(), before, units_);
    (void)SetWindowPos(window_.get(), nullptr, place.left, place.top, place.width(), place.height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    // The pictures are made again for their new sizes, the texts drawn in their new fonts.
    fit_pictures();
    (void)InvalidateRect(window_.get(), nullptr, FALSE);
}

}  // namespace korvel::win32
