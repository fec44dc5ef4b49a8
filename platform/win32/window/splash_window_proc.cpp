// The splash window's procedure: which handler answers which message. The close and
// session messages and the posted events become events of the window here, one line each.
#include "platform/win32/window/splash_window.h"

namespace korvel::win32 {
namespace {

POINT point_of(LPARAM lparam) {
    return {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

}  // namespace

LRESULT CALLBACK Win32SplashWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                                LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32SplashWindow*>(
            reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_.reset(hwnd);
    }
    auto* self = reinterpret_cast<Win32SplashWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // No reader's call may reach the window from here on; close() disconnects them.
        if (self->accessible_) self->accessible_->detach();
        (void)self->window_.release();
        self->events_.clear();
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    try {
        return self->handle_message(message, wparam, lparam);
    } catch (...) {
        // Nothing may unwind through the system's frames (the i686 build would end at
        // once): an event or a picture that could not be had is dropped, and the message
        // gets the system's own handling.
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

LRESULT Win32SplashWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND hwnd = window_.get();
    switch (message) {
        case WM_PAINT:
            on_paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers everything
        case WM_TIMER:
            on_timer(wparam);
            return 0;
        case WM_SETCURSOR:
            if (busy_ && on_set_cursor()) return TRUE;
            break;
        case WM_LBUTTONDOWN:
            on_button_down(point_of(lparam));
            return 0;
        case WM_LBUTTONUP:
            on_button_up(point_of(lparam));
            return 0;
        case WM_MOUSEMOVE:
            on_mouse_move(point_of(lparam));
            return 0;
        case WM_MOUSELEAVE:
            on_mouse_leave();
            return 0;
        case WM_CAPTURECHANGED:
            on_capture_lost();
            return 0;
        case WM_KEYDOWN:
            on_key_down(wparam);
            return 0;
        case WM_KEYUP:
            on_key_up(wparam);
            return 0;
        case WM_KILLFOCUS:
            on_focus_lost();
            return 0;
        case WM_SETFOCUS:
            on_focus();
            return 0;
        case WM_UPDATEUISTATE:
            on_ui_state_changed(wparam, lparam);
            return 0;
        case WM_GETOBJECT:
            return on_get_object(wparam, lparam);
        case WM_SETTINGCHANGE:
        case WM_SYSCOLORCHANGE:
            on_settings_changed();
            break;
        // The close box, the system menu, Alt+F4 and ?CLOSE all end here.
        case WM_CLOSE:
            queue(platform::event::close);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wparam) queue(platform::event::close_down);
            return 0;
        case kEventMessage:
            queue(static_cast<int>(wparam));
            return 0;
        case WM_GETDPISCALEDSIZE:
            return on_get_dpi_scaled_size(static_cast<int>(wparam),
                                          reinterpret_cast<SIZE*>(lparam));
        case WM_DPICHANGED:
            if (lparam) on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace korvel::win32
