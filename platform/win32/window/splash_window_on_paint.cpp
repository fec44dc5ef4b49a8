// WM_PAINT: the splash window's picture, the shown texts, the loader image or the progress
// bar and the close control go into one back buffer, which is copied to the screen once, in the
// colours ui/contrast.h chooses. (WM_ERASEBKGND erases nothing: the paint covers everything.)
#include "platform/win32/system/startup_marks.h"
#include "platform/win32/window/back_buffer.h"
#include "platform/win32/window/splash_composition.h"
#include "platform/win32/window/splash_window.h"

namespace korvel::win32 {

// The paint ends, and the buffer's state is restored, however drawing ends: a failure that
// leaves the window procedure must not leave the window to be painted again and again, or
// the next paint clipped.
void Win32SplashWindow::on_paint() {
    PAINTSTRUCT ps{};
    const unique_hdc_paint paint = begin_paint(window_.get(), &ps);
    const HDC screen = paint.get();
    if (!screen) return;
    const RECT& dirty = ps.rcPaint;
    const BackBuffer buffer(screen, dirty);
    const HDC dc = buffer.dc();
    if (!picture_dc_) picture_dc_.reset(CreateCompatibleDC(screen));
    if (dc && picture_dc_) {
        unique_saved_dc saved = save_dc(dc);
        (void)IntersectClipRect(dc, dirty.left, dirty.top, dirty.right, dirty.bottom);
        const RECT client{0, 0, client_.width, client_.height};
        if (const auto backing = ui::window_backing(contrast_)) {
            fill_solid(dc, client, *backing);
        } else {
            if (!background_ || !background_->opaque())
                FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            if (background_) background_->draw(dc, picture_dc_.get(), client);
        }
        for (const auto& c : controls_) {
            if (!c.visible) continue;
            switch (c.layout.kind) {
                case ui::ControlKind::label:
                case ui::ControlKind::display:
                    draw_label(dc, c.font.get(), ui::text_colour(c.colour, contrast_), c.text,
                               c.rect, c.layout.align == ui::Align::centre);
                    break;
                case ui::ControlKind::picture:
                    if (loader_) loader_->draw(dc, picture_dc_.get(), c.rect);
                    break;
                case ui::ControlKind::button: {
                    const ButtonLook look = close_pushed_ ? ButtonLook::pushed
                                            : close_hot_  ? ButtonLook::hot
                                                          : ButtonLook::plain;
                    const ui::Ink ink = ui::close_ink(c.colour, look, contrast_);
                    if (ink.backing) fill_solid(dc, c.rect, *ink.backing);
                    draw_flat_button(dc, c.font.get(), ink.text, c.text, c.rect, look,
                                     shows_focus_cue());
                    break;
                }
                case ui::ControlKind::progress:
                    draw_progress_bar(dc, c.rect, bar_position_, dpi_);
                    break;
            }
        }
        saved.reset();
        buffer.copy_to(screen);
    }
    if (!painted_once_) startup_mark("first WM_PAINT");
    painted_once_ = true;
}

}  // namespace korvel::win32
