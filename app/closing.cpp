/*
 * Queues the close instead of performing it, so the window's event loop does it.
 */
#include "app/closing.h"

namespace korvel {

void run_closing_steps(platform::Window& window) {
    window.restore_cursor();
    window.post_event(platform::event::close);
    window.post_event(platform::event::placement);
}

}  // namespace korvel
