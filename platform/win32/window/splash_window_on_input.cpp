// The mouse and the keyboard: WM_SETCURSOR (the busy cursor), and the messages of the
// close control (WM_LBUTTONDOWN/UP, WM_MOUSEMOVE, WM_MOUSELEAVE, WM_CAPTURECHANGED,
// WM_KEYDOWN/UP, WM_SETFOCUS, WM_KILLFOCUS). The close control is a flat push button drawn
// by the window itself: a click (press and release inside it), Space while it is selected,
// or a reader's default action sends the window the system's close command, as the close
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

// The window holds the focus for its selected control: a reader is told it is there.
void Win32SplashWindow::on_focus() { raise(EVENT_OBJECT_FOCUS, ui::child_of(selected_)); }

void Win32SplashWindow::on_focus_lost() {
    if (!space_down_) return;
    space_down_ = false;
    set_close_look(close_hot_, false);
}

}  // namespace korvel::win32
