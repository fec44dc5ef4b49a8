#include "ui/progress_bar.h"

#include <algorithm>

#include "ui/dialog_units.h"
#include "ui/display_scale.h"

namespace korvel::ui {

ProgressBarLook progress_bar_look(Rect bar, int position, int dpi) {
    ProgressBarLook look;
    look.inside = {bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1};
    const Rect& inside = look.inside;
    if (inside.empty()) return look;
    const int shown = std::clamp(position, 0, 100);
    const int filled = static_cast<int>(static_cast<long long>(inside.width()) * shown / 100);
    const int width = std::max(1, inside.height() * 2 / 3);
    const int gap = std::max(1, mul_div(2, dpi > 0 ? dpi : kDefaultDpi, kDefaultDpi));
    for (int left = inside.left; left < inside.left + filled; left += width + gap)
        look.segments.push_back(
            {left, inside.top, std::min(left + width, inside.right), inside.bottom});
    return look;
}

}  // namespace korvel::ui
