/*
 * Answers a screen reader's questions about the fixed element table: which element stands for a
 * control, what lies at a point, and where a move leads. Child numbers start at 1 and kSelf is the
 * window, so the places array is read at child - 1. Nothing is kept between calls: visibility and
 * rectangles come from the caller's places, which must describe the same moment as the point or
 * move asked about.
 */
#include "ui/accessible_tree.h"

#include <cstdlib>
#include <utility>

namespace korvel::ui {
namespace {

// Right and bottom edges are outside, so two rectangles that share an edge never both claim a
// point on it.
bool contains(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

const ElementPlace& place_of(const ElementPlaces& places, int child) {
    return places[static_cast<std::size_t>(child - 1)];
}

// The first shown element from `start` on, stepping by `step`; nullopt when none.
std::optional<int> first_shown(int start, int step, const ElementPlaces& places) {
    // is_child ends the walk at either end, so a start of 0 or one past the last child gives
    // nullopt without reading places.
    for (int child = start; is_child(child); child += step)
        if (place_of(places, child).visible) return child;
    return std::nullopt;
}

// How far `to` lies beyond `from` in `direction`, and how far off that line its centre
// is; nullopt when it is not wholly on that side.
std::optional<std::pair<int, int>> distance(Direction direction, const Rect& from,
                                            const Rect& to) {
    // Twice the centre is left + right, so halving comes after the subtraction. From {0,0,10,10}
    // down to {0,15,20,25} the gap is 5 and the centres are |20 - 10| / 2 = 5 apart, giving {5,
    // 5}.
    const int across_x = std::abs((to.left + to.right) - (from.left + from.right)) / 2;
    const int across_y = std::abs((to.top + to.bottom) - (from.top + from.bottom)) / 2;
    switch (direction) {
        case Direction::down:
            // Touching edges still count as beyond, with a gap of 0; an overlap of one pixel does
            // not.
            if (to.top < from.bottom) return std::nullopt;
            return std::pair{to.top - from.bottom, across_x};
        case Direction::up:
            if (to.bottom > from.top) return std::nullopt;
            return std::pair{from.top - to.bottom, across_x};
        case Direction::right:
            if (to.left < from.right) return std::nullopt;
            return std::pair{to.left - from.right, across_y};
        case Direction::left:
            if (to.right > from.left) return std::nullopt;
            return std::pair{from.left - to.right, across_y};
        default:
            return std::nullopt;
    }
}

}  // namespace

int child_of(int control) {
    for (int child = 1; child <= kAccessibleChildren; ++child)
        if (element_of(child).control == control) return child;
    return kSelf;
}

std::vector<int> children_named_by(int control) {
    std::vector<int> children;
    for (int child = 1; child <= kAccessibleChildren; ++child) {
        const AccessibleElement& e = element_of(child);
        // A fixed name does not follow any control's text. LOADINGPROMPT yields 1, 4 and 5; CLOSE
        // yields nothing, though its element is named by CLOSE.
        if (e.named_by == control && e.fixed_name.empty()) children.push_back(child);
    }
    return children;
}

std::optional<int> hit_test(int x, int y, Size client, const ElementPlaces& places) {
    if (!contains(Rect{0, 0, client.width, client.height}, x, y)) return std::nullopt;
    // Where shown elements overlap, the one earliest in reading order wins.
    for (int child = 1; child <= kAccessibleChildren; ++child) {
        const ElementPlace& p = place_of(places, child);
        if (p.visible && contains(p.rect, x, y)) return child;
    }
    return kSelf;
}

std::optional<int> navigate(Direction direction, int from, const ElementPlaces& places) {
    if (from == kSelf) {
        // The window's siblings are its parent's to tell.
        if (direction == Direction::first_child) return first_shown(1, 1, places);
        if (direction == Direction::last_child) return first_shown(kAccessibleChildren, -1, places);
        return std::nullopt;
    }
    if (!is_child(from)) return std::nullopt;
    switch (direction) {
        case Direction::next:
            // From the last child this starts one past the end, and the answer is nullopt rather
            // than a wrap to the first.
            return first_shown(from + 1, 1, places);
        case Direction::previous:
            return first_shown(from - 1, -1, places);
        case Direction::first_child:
        case Direction::last_child:
            return std::nullopt;  // an element has no children
        default:
            break;
    }
    std::optional<int> best;
    std::pair<int, int> best_distance;
    for (int child = 1; child <= kAccessibleChildren; ++child) {
        if (child == from || !place_of(places, child).visible) continue;
        const auto d = distance(direction, place_of(places, from).rect, place_of(places, child).rect);
        // Pairs compare the gap first and the centre offset second, so {5, 40} beats {6, 0}. The
        // strict comparison leaves a full tie with the earlier child.
        if (d && (!best || *d < best_distance)) {
            best = child;
            best_distance = *d;
        }
    }
    return best;
}

}  // namespace korvel::ui
