// The mouse and the keyboard: WM_SETCURSOR (the busy cursor), and the messages of the
// close control (WM_LBUTTONDOWN/UP, WM_MOUSEMOVE, WM_MOUSELEAVE, WM_CAPTURECHANGED,
// WM_KEYDOWN/UP, WM_SETFOCUS, WM_KILLFOCUS, WM_UPDATEUISTATE). The close control is a flat push
// button drawn by the window itself: a click (press and release inside it), Space while it is
// selected, or a reader's default action sends the window the system's close command, as the close
// item of the system menu does.
#include "platform/win32/window/splash_window.h"

namespace korvel::win32 {
namespace {

bool inside(const RECT& rect, POINT at) { return PtInRect(&rect, at) != FALSE; }

}  // namespace

// Sets the cursor the window wants when the pointer is over it.
bool Win32SplashWindow::on_set_cursor() {
    if (!window_) return false;
    POINT at{};
    if (!GetCursorPos(&at)) return false;
    const HWND under = WindowFromPoint(at);
    if (under != window_.get() && !IsChild(window_.get(), under)) return false;
    SetCursor(LoadCursorW(nullptr, busy_ ? IDC_WAIT : IDC_ARROW));
    return true;
}

void Win32SplashWindow::press_close() {
    (void)PostMessageW(window_.get(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Win32SplashWindow::set_close_look(bool hot, bool pushed) {
    if (hot == close_hot_ && pushed == close_pushed_) return;
    close_hot_ = hot;
    close_pushed_ = pushed;
    if (const ControlState* c = find(ui::CLOSE)) invalidate(*c);
}

void Win32SplashWindow::on_button_down(POINT at) {
    const ControlState* c = find(ui::CLOSE);
    if (!c || !c->visible || !inside(c->rect, at)) return;
    SetCapture(window_.get());
    mouse_captured_ = true;
    select(ui::CLOSE);
    set_close_look(true, true);
}

void Win32SplashWindow::on_button_up(POINT at) {
    if (!mouse_captured_) return;
    mouse_captured_ = false;
    (void)ReleaseCapture();
    const ControlState* c = find(ui::CLOSE);
    const bool clicked = c && inside(c->rect, at);
    set_close_look(clicked, false);
    if (clicked) press_close();
}

void Win32SplashWindow::on_mouse_move(POINT at) {
    const ControlState* c = find(ui::CLOSE);
    const bool over = c && c->visible && inside(c->rect, at);
    if (over && !close_hot_) {
        // Hear when the pointer leaves the window, to take the border off again.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_.get(), 0};
        (void)TrackMouseEvent(&track);
    }
    set_close_look(over, over && (mouse_captured_ || space_down_));
}

void Win32SplashWindow::on_mouse_leave() {
    if (!mouse_captured_) set_close_look(false, space_down_);
}

void Win32SplashWindow::on_capture_lost() {
    // Someone else took the mouse (a message box, say): the press is abandoned.
    if (!mouse_captured_) return;
    mouse_captured_ = false;
    set_close_look(false, space_down_);
}

void Win32SplashWindow::on_key_down(WPARAM key) {
    // A user who moves about or presses with the keyboard is shown where its focus is, as a
    // dialog shows it: the system's rule for focus cues, told to the whole window.
    switch (key) {
        case VK_SPACE:
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (!focus_cues_) {
                (void)SendMessageW(window_.get(), WM_CHANGEUISTATE,
                                   MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
                set_focus_cues(true);  // where the system keeps no UI state, as wine 8
            }
            break;
        default:
            break;
    }
    if (key != VK_SPACE || selected_ != ui::CLOSE || mouse_captured_) return;
    space_down_ = true;
    set_close_look(close_hot_, true);
}

void Win32SplashWindow::on_key_up(WPARAM key) {
    if (key != VK_SPACE || !space_down_) return;
    space_down_ = false;
    set_close_look(close_hot_, false);
    if (selected_ == ui::CLOSE) press_close();
}

// The window holds the focus for its selected control: a reader is told it is there, and a
// keyboard user sees it.
void Win32SplashWindow::on_focus() {
    has_focus_ = true;
    if (const ControlState* c = find(selected_)) invalidate(*c);
    raise(EVENT_OBJECT_FOCUS, ui::child_of(selected_));
}

void Win32SplashWindow::on_focus_lost() {
    has_focus_ = false;
    if (const ControlState* c = find(selected_)) invalidate(*c);
    if (!space_down_) return;
    space_down_ = false;
    set_close_look(close_hot_, false);
}

// The system keeps the window's UI state (DefWindowProc, which also passes it on); the
// window follows what the message says, and draws the close control again when its focus
// cue comes or goes.
void Win32SplashWindow::on_ui_state_changed(WPARAM wparam, LPARAM lparam) {
    (void)DefWindowProcW(window_.get(), WM_UPDATEUISTATE, wparam, lparam);
    if (!(HIWORD(wparam) & UISF_HIDEFOCUS)) return;
    switch (LOWORD(wparam)) {
        case UIS_SET:
            set_focus_cues(false);
            break;
        case UIS_CLEAR:
            set_focus_cues(true);
            break;
        default:
            read_ui_state();
            break;
    }
}

void Win32SplashWindow::set_focus_cues(bool shown) {
    if (shown == focus_cues_) return;
    focus_cues_ = shown;
    if (const ControlState* c = find(ui::CLOSE)) invalidate(*c);
}

void Win32SplashWindow::read_ui_state() {
    if (window_)
        set_focus_cues(!(SendMessageW(window_.get(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS));
}

bool Win32SplashWindow::shows_focus_cue() const {
    return focus_cues_ && has_focus_ && selected_ == ui::CLOSE;
}

}  // namespace korvel::win32
