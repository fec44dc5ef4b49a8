#pragma once
// Where the splash window goes: centred on the primary work area when it opens, and moved
// wholly onto the visible desktop by the launcher's placement event.
#include <cstddef>
#include <optional>
#include <vector>

#include "ui/geometry.h"

namespace korvel::ui {

// Centred on the work area in integer arithmetic; a window larger than the work area has
// its left or top edge on the work area's.
Rect centred_on_work_area(Size window, Rect work_area);

struct Monitor {
    Rect full;
    Rect work;  // the monitor less the taskbar and other docked bars
    bool primary = false;
};

// The monitor a window is on, as the system decides it: the one it overlaps most, else the
// nearest; the first of equals. Empty when there is no monitor.
std::optional<std::size_t> monitor_of(Rect window, const std::vector<Monitor>& monitors);

// The window moved, not resized, by the shortest move that puts it inside `area`. Too wide,
// its right edge, with the close control, goes on the area's; too tall, its top edge.
Rect kept_inside(Rect window, Rect area);

// The visible desktop as rectangles: every monitor whole, except the primary one, which
// loses its taskbar.
std::vector<Rect> visible_desktop(const std::vector<Monitor>& monitors);

// True when every pixel of `window` lies on one of the areas.
bool covered_by(Rect window, const std::vector<Rect>& areas);

// The window moved, not resized, so that it lies wholly on the areas, by the shortest
// move that does it; a window already inside stays. A window too large for every
// arrangement goes to the nearest area with its top edge and its top right corner (the
// close control) inside it.
Rect moved_onto_visible_desktop(Rect window, const std::vector<Rect>& areas);

}  // namespace korvel::ui
