// The splash window's services to the launcher's logic: bound variables, texts, showing,
// selecting, the busy cursor and the move onto the visible desktop.
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/win32/window/monitors.h"
#include "platform/win32/window/splash_window.h"
#include "ui/placement.h"

namespace korvel::win32 {
namespace {

constexpr std::size_t kDisplayWidth = 150;  // characters a display field shows

}  // namespace

void Win32SplashWindow::bind_text(int control, const std::wstring* variable) {
    if (ControlState* c = find(control)) c->bound_text = variable;
}

void Win32SplashWindow::bind_number(int control, const double* variable) {
    if (ControlState* c = find(control)) c->bound_number = variable;
}

void Win32SplashWindow::set_text(int control, const std::wstring& text) {
    ControlState* c = find(control);
    if (!c) return;
    set_shown_text(*c, text);
    invalidate(*c);
}

// A reader hears of a new text: it names the control's element, and maybe others.
void Win32SplashWindow::set_shown_text(ControlState& control, std::wstring text) {
    if (text == control.text) return;
    control.text = std::move(text);
    for (const int child : ui::children_named_by(control.layout.number))
        raise(EVENT_OBJECT_NAMECHANGE, child);
}

void Win32SplashWindow::show(int control) {
    ControlState* c = find(control);
    if (!c || c->visible) return;
    c->visible = true;
    invalidate(*c);
    raise(EVENT_OBJECT_SHOW, ui::child_of(control));
}

void Win32SplashWindow::redisplay(int control) {
    for (auto& c : controls_) {
        if (control != 0 && c.layout.number != control) continue;
        if (c.bound_text) set_shown_text(c, cut_to_width(*c.bound_text, kDisplayWidth));
        // The bar is painted again only when what it shows changes: set-up mode
        // redisplays it on every tick.
        if (c.layout.kind == ui::ControlKind::progress) {
            update_progress(c);
        } else {
            invalidate(c);
        }
    }
}

void Win32SplashWindow::update_progress(const ControlState& control) {
    if (!control.bound_number) return;
    // The bar shows the value within its range; the variable keeps what it holds. A reader
    // hears of whole percentages only, not of every tick.
    const int position = ui::bar_position(*control.bound_number);
    if (position == bar_position_) return;
    bar_position_ = position;
    invalidate(control);
    if (control.visible) raise(EVENT_OBJECT_VALUECHANGE, ui::child_of(control.layout.number));
}

void Win32SplashWindow::invalidate(const ControlState& control) {
    if (!window_ || !control.visible) return;
    InvalidateRect(window_.get(), &control.rect, FALSE);
}

void Win32SplashWindow::select(int control) {
    if (!find(control)) return;
    selected_ = control;
    // Every control lives in this window: it keeps the keyboard focus and remembers which
    // control is selected.
    if (window_) (void)SetFocus(window_.get());
}

void Win32SplashWindow::show_busy_cursor() {
    busy_ = true;
    (void)on_set_cursor();
}

void Win32SplashWindow::restore_cursor() {
    busy_ = false;
    (void)on_set_cursor();
}

void Win32SplashWindow::move_onto_visible_desktop() {
    if (!window_ || IsIconic(window_.get())) return;
    const std::vector<ui::Monitor> monitors = monitors_now();
    RECT now{};
    if (!GetWindowRect(window_.get(), &now)) return;
    const ui::Rect moved =
        ui::moved_onto_visible_desktop(from_rect(now), ui::visible_desktop(monitors));
    if (moved.left != now.left || moved.top != now.top)
        (void)SetWindowPos(window_.get(), nullptr, moved.left, moved.top, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Win32SplashWindow::control_rect(int control) const {
    const ControlState* c = find(control);
    return c ? c->rect : RECT{};
}

bool Win32SplashWindow::is_shown(int control) const {
    const ControlState* c = find(control);
    return window_ && c && c->visible;
}

}  // namespace korvel::win32
