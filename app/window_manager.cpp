/*
 * Runs one window from setup through its events to shutdown, calling virtual steps so that a
 * derived controller can put its work before or after the standard handling.
 */
#include "app/window_manager.h"

namespace korvel {

int WindowManager::RunWindow() {
    if (Setup() == did_work) {
        while (window_.is_open()) {
            const int event = window_.next_event();
            // Leaves the loop even with the window still open; Shutdown then closes it.
            if (event == platform::event::none) break;
            (void)HandleEvent(event);  // the loop runs until the window closes, whatever it says
        }
    }
    return Shutdown();
}

int WindowManager::Setup() { return did_work; }

int WindowManager::Shutdown() {
    if (shut_down_) return nothing_to_do;
    // Set before the close, so a nested call finds nothing to do.
    shut_down_ = true;
    if (window_.is_open()) window_.close();
    return did_work;
}

int WindowManager::HandleEvent(int event) { return HandleWindowEvent(event); }

int WindowManager::HandleWindowEvent(int event) {
    switch (event) {
        case platform::event::open:
            window_.redisplay(0);
            // 0 means that no first control was set.
            if (first_control_ != 0) window_.select(first_control_);
            break;
        case platform::event::close:
        case platform::event::close_down:
            window_.close();
            break;
        default:
            break;
    }
    return did_work;
}

}  // namespace korvel
