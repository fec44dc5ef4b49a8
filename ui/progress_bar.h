#pragma once
// The progress bar as the window draws it, like its texts, into its own picture: a sunken
// edge and, inside it, segments from the left, as the system's unthemed bar shows them.
// Drawn, not a child window, so that a reader finds one bar, named, by walking the window's
// elements and by pointing at it (ui/accessible_tree.h).
#include <vector>

#include "ui/geometry.h"

namespace korvel::ui {

struct ProgressBarLook {
    Rect inside;                 // within the one-pixel sunken edge
    std::vector<Rect> segments;  // left to right; the last one cut at the inside's right edge
};

// The bar in `bar` (client pixels) showing `position` (0 to 100; outside, clamped) at `dpi`:
// segments two thirds of the inside's height wide, two pixels apart at 96 DPI (the gap
// grows with the scale), as many as cover position % of the inside's width.
ProgressBarLook progress_bar_look(Rect bar, int position, int dpi);

}  // namespace korvel::ui
