#pragma once
// The monitors as they are now, for placing the window on the visible desktop.
#include <vector>

#include "ui/placement.h"

namespace korvel::win32 {

// Every monitor with its work area; what could be found when the system fails part way.
std::vector<ui::Monitor> monitors_now();

}  // namespace korvel::win32
