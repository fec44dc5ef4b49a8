#pragma once
// The splash window as a screen reader reads it: the window and its elements in reading
// order, each with a role and the words that name it, where a point lies and the ways from
// one element to another. The window draws everything itself, so without this a reader
// finds one empty box. Pure data and functions: platform/win32 answers a reader from them.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/controls.h"
#include "ui/geometry.h"

namespace korvel::ui {

// The window has no title text; this is its name to a reader only.
inline constexpr std::wstring_view kAccessibleWindowName = L"Korvel";
// The close control's caption is a bare "X": it is read by what it does.
inline constexpr std::wstring_view kCloseName = L"Close";
inline constexpr std::wstring_view kCloseAction = L"Press";

enum class AccessibleRole { client, static_text, progress_bar, animation, push_button };

struct AccessibleElement {
    Control control;
    AccessibleRole role;
    // Its name is this control's text, unless it has a fixed name. The bar and the loader
    // image have no words of their own: the status text above them says what they show,
    // as the system names a control from the label before it.
    Control named_by;
    std::wstring_view fixed_name = {};
};

// The window itself; its elements are 1 to kAccessibleElements.size(), in reading order.
constexpr int kSelf = 0;
inline constexpr std::array<AccessibleElement, 6> kAccessibleElements{{
    {LOADINGPROMPT, AccessibleRole::static_text, LOADINGPROMPT},
    {COPYRIGHTLINE_2, AccessibleRole::static_text, COPYRIGHTLINE_2},
    {WORLDWIDEPROMPT_2, AccessibleRole::static_text, WORLDWIDEPROMPT_2},
    {PERCENTCOMPLETE, AccessibleRole::progress_bar, LOADINGPROMPT},
    {IMAGE1, AccessibleRole::animation, LOADINGPROMPT},
    {CLOSE, AccessibleRole::push_button, CLOSE, kCloseName},
}};
constexpr int kAccessibleChildren = static_cast<int>(kAccessibleElements.size());

constexpr bool is_child(int child) { return child >= 1 && child <= kAccessibleChildren; }
constexpr const AccessibleElement& element_of(int child) {
    return kAccessibleElements[static_cast<std::size_t>(child - 1)];
}
// The element that stands for a control; kSelf for none.
int child_of(int control);
// The elements whose name is the control's text: they are renamed when it changes.
std::vector<int> children_named_by(int control);

// Each element's place in client pixels and whether it is shown, by child - 1.
struct ElementPlace {
    Rect rect;
    bool visible = false;
};
using ElementPlaces = std::array<ElementPlace, kAccessibleElements.size()>;

// What lies at a point of the client area: the shown element on top there, or kSelf.
// Nothing (nullopt) outside the client area.
std::optional<int> hit_test(int x, int y, Size client, const ElementPlaces& places);

enum class Direction { up, down, left, right, next, previous, first_child, last_child };

// The element reached from `from` (kSelf or a child): the window reaches its first and last
// shown elements; an element reaches the shown elements beside it, in reading order or on
// the screen (the nearest one wholly on that side). nullopt: none that way. Hidden
// elements are passed over: a reader moving about finds only what a user sees.
std::optional<int> navigate(Direction direction, int from, const ElementPlaces& places);

}  // namespace korvel::ui
