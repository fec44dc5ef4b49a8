// Win32SplashWindow::wait_answering: a wait that keeps the window alive.
#include <algorithm>

#include "platform/win32/splash_window.h"

namespace korvel::win32 {

// A close is used up by the answer, so it ends one wait; a close_down stays in events_ and goes on
// ending waits for as long as it is there.
bool Win32SplashWindow::take_close_request() {
    const auto close = std::find(events_.begin(), events_.end(), platform::event::close);
    if (close != events_.end()) {
        events_.erase(close);
        return true;
    }
    return std::find(events_.begin(), events_.end(), platform::event::close_down) != events_.end();
}

// The events are looked at before the first wait, so a close already queued gives closed even when
// the object is signalled.
WaitEnd Win32SplashWindow::wait_answering(HANDLE object, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (take_close_request()) return WaitEnd::closed;
        const ULONGLONG now = GetTickCount64();
        // Only the time left is waited for, so a stream of messages cannot stretch the timeout.
        // Without the 0 the unsigned subtraction would wrap once the deadline has passed.
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &object, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) return WaitEnd::signalled;
        if (woke != WAIT_OBJECT_0 + 1) return WaitEnd::timed_out;  // or a wait that failed
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // for the loops outside
                return WaitEnd::closed;
            }
            if (msg.message == WM_TIMER && msg.hwnd == window_.get() && msg.wParam == kTickTimer)
                continue;  // not a tick of any wait
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace korvel::win32
