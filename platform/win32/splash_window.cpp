#include "platform/win32/splash_window.h"

#include <commctrl.h>

#include "platform/win32/image_source.h"
#include "platform/win32/startup_marks.h"
#include "platform/win32/system_library.h"
#include "resources/resource_ids.h"
#include "ui/font_layout.h"
#include "ui/placement.h"

namespace korvel::win32 {
namespace {

constexpr wchar_t kClassName[] = L"KorvelSplashWindow";
constexpr DWORD kStyle = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;  // a taskbar button, the only way to its menu
constexpr UINT kEventMessage = WM_APP + 1;   // wParam: an event posted with post_event
constexpr UINT_PTR kTickTimer = Win32SplashWindow::kTickTimer;
constexpr UINT_PTR kBackgroundTimer = 2;
constexpr UINT_PTR kLoaderTimer = 3;

ATOM register_class(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    // A second window in the same process finds the class already there.
    const ATOM atom = RegisterClassExW(&wc);
    if (atom) return atom;
    const DWORD error = GetLastError();
    if (const BOOL found = GetClassInfoExW(instance, kClassName, &wc))
        return static_cast<ATOM>(found);
    SetLastError(error);
    return 0;
}

// Why a window could not be made; never 0, which would read as success.
DWORD creation_error() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_INVALID_WINDOW_HANDLE;
}

// The progress bar unthemed, so that it is drawn in segments with the system colours.
// The theme library is not one of the system's known DLLs: it is loaded from the system
// folder by name, never found beside the program.
void remove_theme(HWND control) {
    using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    static const auto set_window_theme =
        system_function<SetWindowThemeFunction>(L"uxtheme.dll", "SetWindowTheme");
    if (set_window_theme) (void)set_window_theme(control, L"", L"");
}

POINT point_of(LPARAM lparam) {
    return {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

// What to paint again when a frame changes a part of the picture: only that part while the
// picture is shown unscaled. A stretched picture's pixels are blended with their
// neighbours, and a part stretched alone does not blend as the whole does: all of it.
RECT client_area_of(const RECT& part, const GifAnimation& picture, const ui::Size& client) {
    if (picture.width() == client.width && picture.height() == client.height) return part;
    return {0, 0, client.width, client.height};
}

ui::Rect work_area() {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return from_rect(work);
}

}  // namespace

Win32SplashWindow::Win32SplashWindow(HINSTANCE instance)
    : instance_(instance),
      spec_(ui::kSplashWindow),
      window_attributes_(ui::resolve_font(spec_.font, spec_.font)) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        controls_[i].layout = ui::kSplashControls[i];
        controls_[i].text = std::wstring(ui::kSplashControls[i].text);
        controls_[i].attributes = ui::resolve_font(ui::kSplashControls[i].font, spec_.font);
    }
}

Win32SplashWindow::~Win32SplashWindow() { close(); }

Win32SplashWindow::Control* Win32SplashWindow::find(int control) {
    for (auto& c : controls_)
        if (c.layout.number == control) return &c;
    return nullptr;
}

const Win32SplashWindow::Control* Win32SplashWindow::find(int control) const {
    return const_cast<Win32SplashWindow*>(this)->find(control);
}

void Win32SplashWindow::open() {
    if (window_) return;
    if (!register_class(instance_, &Win32SplashWindow::window_proc)) {
        open_error_ = creation_error();
        return;
    }
    startup_mark("window class");
    background_ = load_animation(instance_, spec_.background_image, true);
    startup_mark("splash image: first frame decoded and composed");
    lay_out();
    startup_mark("fonts and layout");

    const ui::Size outer = outer_size();
    const ui::Rect place = ui::centred_on_work_area(outer, work_area());
    // No title text: the window has no title bar, and its taskbar button shows none.
    if (!CreateWindowExW(kExStyle, kClassName, L"", kStyle, place.left, place.top, outer.width,
                         outer.height, nullptr, nullptr, instance_, this)) {
        open_error_ = creation_error();
        return;
    }
    open_error_ = 0;
    startup_mark("window created");

    for (auto& c : controls_) c.visible = c.layout.visible_at_open;
    selected_ = ui::CLOSE;
    events_.clear();
    queue(platform::event::open);
    (void)SetTimer(window_.get(), kTickTimer, static_cast<UINT>(spec_.timer_ms), nullptr);
    start_animation(kBackgroundTimer, background_.get());
    ShowWindow(window_.get(), SW_SHOW);
    (void)SetFocus(window_.get());
    startup_mark("shown");
    UpdateWindow(window_.get());
    startup_mark("first paint returned");
    add_unpainted_parts();
    startup_mark("after the paint: loader image");
}

// What the first paint does not show (the splash image's later frames, the hidden loader
// image, the icons of the taskbar button) is made after it, before the open event is
// handled: putting the window on the screen at once is the launcher's first task.
void Win32SplashWindow::add_unpainted_parts() {
    if (background_) (void)background_->complete();  // the other frames of the splash
    startup_mark("after the paint: the splash image's other frames");

    big_icon_ = load_icon(instance_, IDI_KORVEL, spec_.icon, GetSystemMetrics(SM_CXICON));
    small_icon_ = load_icon(instance_, IDI_KORVEL, spec_.icon, GetSystemMetrics(SM_CXSMICON));
    if (big_icon_)
        SendMessageW(window_.get(), WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(big_icon_.get()));
    if (small_icon_)
        SendMessageW(window_.get(), WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(small_icon_.get()));
    startup_mark("after the paint: icons");

    for (auto& c : controls_) {
        if (c.layout.kind != ui::ControlKind::picture) continue;
        loader_ = load_animation(instance_, c.layout.text);
        c.rect = to_rect(ui::control_rect(c.layout, units_, picture_size()));
    }
    start_animation(kLoaderTimer, loader_.get());
}

// Fonts, dialog base units and every control's place in pixels, from the description.
// (A later change of font keeps these places in dialog units instead: see refont.)
void Win32SplashWindow::lay_out() {
    const FontMetrics window_metrics = make_fonts();
    for (auto& c : controls_) {
        ui::Size natural{};
        switch (c.layout.kind) {
            case ui::ControlKind::button:
            case ui::ControlKind::label:
            case ui::ControlKind::display: {
                const int text_height = measure(c.font.get()).char_height;
                natural = {0, c.layout.kind == ui::ControlKind::button
                                  ? ui::default_button_height(text_height, units_)
                                  : text_height};
                break;
            }
            case ui::ControlKind::progress:
                natural = {0, window_metrics.char_height};
                break;
            case ui::ControlKind::picture:
                natural = picture_size();  // none until the loader image is read
                break;
        }
        c.rect = to_rect(ui::control_rect(c.layout, units_, natural));
    }
}

// The fonts of the window and of the controls with text, at the system's DPI, and the
// dialog base units and client size that the window font gives.
FontMetrics Win32SplashWindow::make_fonts() {
    const int dpi = system_dpi();
    window_font_ = create_font(window_attributes_, dpi);
    const FontMetrics window_metrics = measure(window_font_.get());
    units_ = window_metrics.units;
    client_ = ui::client_size(spec_, units_);
    for (auto& c : controls_) {
        if (!ui::shows_text(c.layout.kind)) continue;
        c.font = create_font(c.attributes, dpi);
        c.colour = to_colorref(c.attributes.colour);
    }
    return window_metrics;
}

// The window's outer size: the client area and the plain border around it.
ui::Size Win32SplashWindow::outer_size() const {
    RECT frame{0, 0, client_.width, client_.height};
    (void)AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The bar is made when it is first shown: only set-up mode ever shows it, and the common
// controls with their theme are about 3 MiB that a normal start never needs. Until then
// nothing of it can be seen, and it starts from its variable's value when it is made.
void Win32SplashWindow::create_progress_bar() {
    if (progress_ || !window_) return;
    // Its class; a failure shows no bar. (The message boxes load the common controls
    // themselves.)
    (void)init_common_controls(ICC_PROGRESS_CLASS);
    for (auto& c : controls_) {
        if (c.layout.kind != ui::ControlKind::progress) continue;
        progress_ =
            CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD, c.rect.left, c.rect.top,
                            c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, window_.get(),
                            reinterpret_cast<HMENU>(INT_PTR{c.layout.number}), instance_, nullptr);
        if (!progress_) return;
        remove_theme(progress_);
        SendMessageW(progress_, PBM_SETRANGE32, 0, 100);
        update_progress(c);
    }
}

ui::Size Win32SplashWindow::picture_size() const {
    return loader_ ? ui::Size{loader_->width(), loader_->height()} : ui::Size{};
}

void Win32SplashWindow::start_animation(UINT_PTR timer, const GifAnimation* picture) {
    if (picture && picture->current_delay_ms())
        (void)SetTimer(window_.get(), timer, picture->current_delay_ms(), nullptr);
}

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

void Win32SplashWindow::close() {
    if (window_) {
        (void)KillTimer(window_.get(), kTickTimer);
        (void)KillTimer(window_.get(), kBackgroundTimer);
        (void)KillTimer(window_.get(), kLoaderTimer);
        (void)DestroyWindow(window_.get());  // WM_NCDESTROY lets go of the handle
    }
    events_.clear();
    busy_ = false;
}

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
        (void)self->window_.release();
        self->progress_ = nullptr;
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
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32SplashWindow::on_timer(UINT_PTR id) {
    // kTickTimer lands here only from someone else's loop (a message box): not an event.
    GifAnimation* picture = id == kBackgroundTimer ? background_.get()
                            : id == kLoaderTimer   ? loader_.get()
                                                   : nullptr;
    if (!picture) return;
    if (picture->advance()) {
        if (picture == background_.get()) {
            const RECT area = client_area_of(picture->changed(), *picture, client_);
            InvalidateRect(window_.get(), &area, FALSE);
        } else {
            for (const auto& c : controls_)
                if (c.layout.kind == ui::ControlKind::picture && c.visible) invalidate(c);
        }
    }
    if (const unsigned delay = picture->current_delay_ms())
        (void)SetTimer(window_.get(), id, delay, nullptr);
    else
        (void)KillTimer(window_.get(), id);
}

}  // namespace korvel::win32
