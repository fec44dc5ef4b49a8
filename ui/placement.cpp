#include "ui/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace korvel::ui {
namespace {

// Integer centre, with the far edge clamped back onto the near one for an oversized window.
int centred(int near_edge, int far_edge, int length) {
    return std::max((near_edge + far_edge - length) / 2, near_edge);
}

// The position of an extent of `length` inside [near, far), moved as little as possible;
// the near edge wins when it does not fit.
int clamped(int position, int length, int near_edge, int far_edge) {
    return std::max(near_edge, std::min(position, far_edge - length));
}

std::int64_t distance_squared(Rect a, int left, int top) {
    const std::int64_t dx = left - a.left;
    const std::int64_t dy = top - a.top;
    return dx * dx + dy * dy;
}

// Distance from a rectangle to an area (0 when they meet), for the fallback.
std::int64_t gap_squared(Rect window, Rect area) {
    const std::int64_t dx = std::max({0, area.left - window.right, window.left - area.right});
    const std::int64_t dy = std::max({0, area.top - window.bottom, window.top - area.bottom});
    return dx * dx + dy * dy;
}

}  // namespace

std::optional<std::size_t> monitor_of(Rect window, const std::vector<Monitor>& monitors) {
    std::optional<std::size_t> best;
    std::int64_t best_overlap = 0, best_gap = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& m = monitors[i].full;
        const std::int64_t width = std::min(window.right, m.right) - std::max(window.left, m.left);
        const std::int64_t height = std::min(window.bottom, m.bottom) - std::max(window.top, m.top);
        const std::int64_t overlap = width > 0 && height > 0 ? width * height : 0;
        const std::int64_t gap = gap_squared(window, m);
        // Any overlap beats none; then the larger overlap, or among none the smaller gap.
        const bool better =
            !best || (overlap > 0 ? overlap > best_overlap : best_overlap == 0 && gap < best_gap);
        if (better) {
            best = i;
            best_overlap = overlap;
            best_gap = gap;
        }
    }
    return best;
}

Rect kept_inside(Rect window, Rect area) {
    const Size size{window.width(), window.height()};
    const int left = size.width > area.width()
                         ? area.right - size.width
                         : clamped(window.left, size.width, area.left, area.right);
    return rect_at(left, clamped(window.top, size.height, area.top, area.bottom), size);
}

Rect centred_on_work_area(Size window, Rect work_area) {
    return rect_at(centred(work_area.left, work_area.right, window.width),
                   centred(work_area.top, work_area.bottom, window.height), window);
}

std::vector<Rect> visible_desktop(const std::vector<Monitor>& monitors) {
    std::vector<Rect> areas;
    areas.reserve(monitors.size());
    for (const auto& monitor : monitors)
        areas.push_back(monitor.primary ? monitor.work : monitor.full);
    return areas;
}

bool covered_by(Rect window, const std::vector<Rect>& areas) {
    if (window.empty()) return true;
    // Cut the window along every area edge inside it; each cell is then wholly inside or
    // wholly outside any one area, so testing one point per cell is enough.
    std::vector<int> xs{window.left, window.right};
    std::vector<int> ys{window.top, window.bottom};
    for (const auto& a : areas) {
        for (int x : {a.left, a.right})
            if (x > window.left && x < window.right) xs.push_back(x);
        for (int y : {a.top, a.bottom})
            if (y > window.top && y < window.bottom) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const int x = xs[i], y = ys[j];  // the cell's top-left pixel
            const bool inside = std::any_of(areas.begin(), areas.end(), [&](const Rect& a) {
                return x >= a.left && x < a.right && y >= a.top && y < a.bottom;
            });
            if (!inside) return false;
        }
    }
    return true;
}

Rect moved_onto_visible_desktop(Rect window, const std::vector<Rect>& areas) {
    if (areas.empty() || covered_by(window, areas)) return window;
    const Size size{window.width(), window.height()};

    // The shortest move puts each axis either where it is or flush with an area's edge.
    std::vector<int> lefts{window.left};
    std::vector<int> tops{window.top};
    for (const auto& a : areas) {
        lefts.insert(lefts.end(), {a.left, a.right - size.width});
        tops.insert(tops.end(), {a.top, a.bottom - size.height});
    }
    bool found = false;
    Rect best = window;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (int left : lefts) {
        for (int top : tops) {
            const std::int64_t distance = distance_squared(window, left, top);
            if (distance >= best_distance) continue;
            const Rect candidate = rect_at(left, top, size);
            if (!covered_by(candidate, areas)) continue;
            found = true;
            best = candidate;
            best_distance = distance;
        }
    }
    if (found) return best;

    // Too large: on the nearest area, its top edge and its top right corner, where the
    // close control is, stay reachable.
    const Rect* nearest = &areas.front();
    for (const auto& a : areas)
        if (gap_squared(window, a) < gap_squared(window, *nearest)) nearest = &a;
    return kept_inside(window, *nearest);
}

}  // namespace korvel::ui
