// WM_TIMER: the animation timers of the splash image and the loader image, each set
// again to the delay of the frame it now shows.
#include "platform/win32/splash_window.h"

namespace korvel::win32 {
namespace {

// What to paint again when a frame changes a part of the picture: only that part while the
// picture is shown unscaled. A stretched picture's pixels are blended with their
// neighbours, and a part stretched alone does not blend as the whole does: all of it.
RECT client_area_of(const RECT& part, const GifAnimation& picture, const ui::Size& client) {
    if (picture.width() == client.width && picture.height() == client.height) return part;
    return {0, 0, client.width, client.height};
}

}  // namespace

void Win32SplashWindow::start_animation(UINT_PTR timer, const GifAnimation* picture) {
    if (picture && picture->current_delay_ms())
        (void)SetTimer(window_.get(), timer, picture->current_delay_ms(), nullptr);
}

void Win32SplashWindow::on_timer(UINT_PTR id) {
    // kTickTimer lands here only from someone else's loop (a message box): not an event.
    GifAnimation* picture = id == kBackgroundTimer ? background_.get()
                            : id == kLoaderTimer   ? loader_.get()
                                                   : nullptr;
    if (!picture) return;
    if (picture->advance()) {
        if (picture == background_.get()) {
            const RECT area = client_area_of(picture->changed(), *picture, client_);
            InvalidateRect(window_.get(), &area, FALSE);
        } else {
            for (const auto& c : controls_)
                if (c.layout.kind == ui::ControlKind::picture && c.visible) invalidate(c);
        }
    }
    if (const unsigned delay = picture->current_delay_ms())
        (void)SetTimer(window_.get(), id, delay, nullptr);
    else
        (void)KillTimer(window_.get(), id);
}

}  // namespace korvel::win32
