// WM_TIMER: the animation timers of the splash image and the loader image, each set
// again to the delay of the frame it now shows.
#include "platform/win32/window/splash_window.h"

namespace korvel::win32 {

void Win32SplashWindow::start_animation(UINT_PTR timer, const ScaledAnimation* picture) {
    if (picture && picture->current_delay_ms())
        (void)SetTimer(window_.get(), timer, picture->current_delay_ms(), nullptr);
}

void Win32SplashWindow::on_timer(UINT_PTR id) {
    // kTickTimer lands here only from someone else's loop (a message box): not an event.
    ScaledAnimation* picture = id == kBackgroundTimer ? background_.get()
                               : id == kLoaderTimer   ? loader_.get()
                                                      : nullptr;
    if (!picture) return;
    if (picture->advance()) {
        if (picture == background_.get()) {
            // What the change reaches of the picture as shown (scaled, all its filter reaches).
            const RECT area = picture->changed();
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
