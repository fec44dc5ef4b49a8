#pragma once
#include "platform/window.h"

namespace korvel {

// The last action of a run: normal cursor back, then the close event and event 1450 at
// the end of the window's queue, in that order.
void run_closing_steps(platform::Window& window);

}  // namespace korvel
