// The splash window and screen readers: WM_GETOBJECT answered with the window's own
// accessible object, the events that tell readers what changed, and the object's end with
// the window.
#include <new>

#include "platform/win32/system_library.h"
#include "platform/win32/window/splash_window.h"

namespace korvel::win32 {

// The object is made when a reader first asks, never before the first paint: a start with
// no reader pays nothing for it, and oleacc.dll is loaded only then.
LRESULT Win32SplashWindow::on_get_object(WPARAM wparam, LPARAM lparam) {
    const HWND hwnd = window_.get();
    // The id comes zero-extended in a 64-bit LPARAM.
    if (static_cast<LONG>(static_cast<DWORD>(lparam)) != OBJID_CLIENT)
        return DefWindowProcW(hwnd, WM_GETOBJECT, wparam, lparam);
    if (!painted_once_) {
        // Shown but not yet painted: the paint that is due comes first. Not yet shown:
        // the system's object until then (a reader asks again when the window shows).
        (void)UpdateWindow(hwnd);
        if (!painted_once_) return DefWindowProcW(hwnd, WM_GETOBJECT, wparam, lparam);
    }
    using FromObject = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    const auto from_object = system_function<FromObject>(L"oleacc.dll", "LresultFromObject");
    if (!from_object) return DefWindowProcW(hwnd, WM_GETOBJECT, wparam, lparam);
    if (!accessible_) *accessible_.put() = new (std::nothrow) SplashAccessible(*this);
    if (!accessible_) return DefWindowProcW(hwnd, WM_GETOBJECT, wparam, lparam);
    // __uuidof, not IID_IAccessible: that one can resolve to a stub at link time.
    return from_object(__uuidof(IAccessible), wparam,
                       static_cast<IAccessible*>(accessible_.get()));
}

void Win32SplashWindow::raise(DWORD event, int child) const {
    if (window_ && child != ui::kSelf) NotifyWinEvent(event, window_.get(), OBJID_CLIENT, child);
}

// After the window has gone: clients that still hold the object get errors from now on,
// and the references they hold no longer keep it.
void Win32SplashWindow::disconnect_accessible() {
    if (!accessible_) return;
    accessible_->detach();
    (void)CoDisconnectObject(static_cast<IAccessible*>(accessible_.get()), 0);
    accessible_.reset();
}

ui::ElementPlaces Win32SplashWindow::element_places() const {
    ui::ElementPlaces places{};
    for (int child = 1; child <= ui::kAccessibleChildren; ++child) {
        const ControlState* c = find(ui::element_of(child).control);
        if (c) places[static_cast<std::size_t>(child - 1)] = {from_rect(c->rect), c->visible};
    }
    return places;
}

}  // namespace korvel::win32
