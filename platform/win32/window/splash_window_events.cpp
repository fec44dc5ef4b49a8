// The splash window's events: taken from the message queue (next_event), posted to it
// (post_event), and the wait that keeps the window answering meanwhile (wait_answering).
#include <algorithm>

#include "platform/win32/window/splash_window.h"

namespace korvel::win32 {

int Win32SplashWindow::next_event() {
    for (;;) {
        if (!events_.empty()) {
            const int event = events_.front();
            events_.pop_front();
            return event;
        }
        if (!window_) return platform::event::none;
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the loops outside
            return platform::event::none;
        }
        if (got == -1) return platform::event::none;
        // The window's own tick is taken here, never dispatched: a tick that a modal loop
        // dispatches instead reaches the window procedure, which drops it.
        if (msg.message == WM_TIMER && msg.hwnd == window_.get() && msg.wParam == kTickTimer)
            return platform::event::timer;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32SplashWindow::post_event(int event) {
    if (window_) (void)PostMessageW(window_.get(), kEventMessage, static_cast<WPARAM>(event), 0);
}

bool Win32SplashWindow::take_close_request() {
    const auto close = std::find(events_.begin(), events_.end(), platform::event::close);
    if (close != events_.end()) {
        events_.erase(close);
        return true;
    }
    return std::find(events_.begin(), events_.end(), platform::event::close_down) != events_.end();
}

WaitEnd Win32SplashWindow::wait_answering(HANDLE object, DWORD timeout_ms, bool closable) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    bool quit = false;
    WPARAM quit_code = 0;
    const auto end = [&](WaitEnd how) {
        if (quit) PostQuitMessage(static_cast<int>(quit_code));  // for the loops outside
        return how;
    };
    for (;;) {
        if (closable && take_close_request()) return WaitEnd::closed;
        const ULONGLONG now = GetTickCount64();
        const DWORD left = timeout_ms == INFINITE ? INFINITE
                           : now >= deadline      ? 0
                                                  : static_cast<DWORD>(deadline - now);
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &object, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) return end(WaitEnd::signalled);
        if (woke != WAIT_OBJECT_0 + 1) return end(WaitEnd::timed_out);  // or a wait that failed
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quit_code = msg.wParam;
                if (closable) return end(WaitEnd::closed);
                continue;
            }
            if (msg.message == WM_TIMER && msg.hwnd == window_.get() && msg.wParam == kTickTimer)
                continue;  // not a tick of any wait
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace korvel::win32
