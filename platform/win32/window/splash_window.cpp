// The splash window's life: made from its description (fonts, layout, icons), opened and
// closed. Its messages are answered in splash_window_proc.cpp and the
// splash_window_on_*.cpp files.
#include "platform/win32/window/splash_window.h"

#include <utility>

#include "platform/win32/system/startup_marks.h"
#include "platform/win32/window/image_source.h"
#include "platform/win32/window/window_dpi.h"
#include "resources/resource_ids.h"
#include "ui/display_scale.h"
#include "ui/font_layout.h"
#include "ui/placement.h"

namespace korvel::win32 {
namespace {

constexpr wchar_t kClassName[] = L"KorvelSplashWindow";
constexpr DWORD kStyle = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;  // a taskbar button, the only way to its menu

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

Win32SplashWindow::ControlState* Win32SplashWindow::find(int control) {
    for (auto& c : controls_)
        if (c.layout.number == control) return &c;
    return nullptr;
}

const Win32SplashWindow::ControlState* Win32SplashWindow::find(int control) const {
    return const_cast<Win32SplashWindow*>(this)->find(control);
}

void Win32SplashWindow::open() {
    if (window_) return;
    if (!register_class(instance_, &Win32SplashWindow::window_proc)) {
        open_error_ = creation_error();
        return;
    }
    startup_mark("window class");
    dpi_ = system_dpi();
    lay_out();
    startup_mark("fonts and layout");
    read_contrast();  // the first paint is already in the user's colours
    startup_mark("high contrast or not");
    background_ = ScaledAnimation::load(instance_, spec_.background_image, client_, true);
    startup_mark("splash image: first frame decoded and composed");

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
    // Per-monitor aware, the window takes its monitor's scale, which is not the system's
    // after the user changed it without signing out.
    if (const int dpi = window_dpi(window_.get()); dpi != dpi_) {
        apply_dpi(dpi);
        const ui::Rect moved = ui::centred_on_work_area(outer_size(), work_area());
        (void)SetWindowPos(window_.get(), nullptr, moved.left, moved.top, moved.width(),
                           moved.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }

    for (auto& c : controls_) c.visible = c.layout.visible_at_open;
    selected_ = ui::CLOSE;
    events_.clear();
    queue(platform::event::open);
    (void)SetTimer(window_.get(), kTickTimer, static_cast<UINT>(spec_.timer_ms), nullptr);
    start_animation(kBackgroundTimer, background_.get());
    // Focus cues as the last input asks: hidden for a start by mouse, shown for one by
    // keyboard (or when the user asked for them always), as for a dialog.
    (void)SendMessageW(window_.get(), WM_CHANGEUISTATE,
                       MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    read_ui_state();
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

    make_icons();
    startup_mark("after the paint: icons");

    for (auto& c : controls_) {
        if (c.layout.kind != ui::ControlKind::picture) continue;
        const ui::Size natural =
            ui::picture_size_at(ScaledAnimation::logical_size_of(instance_, c.layout.text), dpi_);
        loader_ = ScaledAnimation::load(instance_, c.layout.text, natural);
        c.rect = to_rect(ui::control_rect(c.layout, units_, picture_size()));
    }
    fit_pictures();
    start_animation(kLoaderTimer, loader_.get());
}

// The taskbar's and Alt+Tab's icons, drawn from the icon's own image for the window's scale
// (the system's icon sizes at its DPI), not one made for the system's scale and stretched.
void Win32SplashWindow::make_icons() {
    if (!window_) return;
    unique_hicon big = load_icon(instance_, IDI_KORVEL, spec_.icon, metric_at(SM_CXICON, dpi_));
    unique_hicon small = load_icon(instance_, IDI_KORVEL, spec_.icon, metric_at(SM_CXSMICON, dpi_));
    if (big) {
        SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
        big_icon_ = std::move(big);  // the one it replaces is no longer shown
    }
    if (small) {
        SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
        small_icon_ = std::move(small);
    }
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

// The fonts of the window and of the controls with text, at the window's DPI, and the
// dialog base units and client size that the window font gives.
FontMetrics Win32SplashWindow::make_fonts() {
    const int dpi = dpi_;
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
ui::Size Win32SplashWindow::outer_size() const { return outer_size_at(client_, dpi_); }

ui::Size Win32SplashWindow::outer_size_at(ui::Size client, int dpi) const {
    return win32::outer_size_at(client, kStyle, kExStyle, dpi);
}

// The loader image's own size: its 1x size at the window's DPI.
ui::Size Win32SplashWindow::picture_size() const {
    return loader_ ? ui::picture_size_at(loader_->logical_size(), dpi_) : ui::Size{};
}

// Each picture made for the size it is drawn at: the client area, the loader's place.
void Win32SplashWindow::fit_pictures() {
    if (background_) background_->resize(client_);
    if (!loader_) return;
    for (const auto& c : controls_)
        if (c.layout.kind == ui::ControlKind::picture)
            loader_->resize({c.rect.right - c.rect.left, c.rect.bottom - c.rect.top});
}

void Win32SplashWindow::close() {
    if (window_) {
        (void)KillTimer(window_.get(), kTickTimer);
        (void)KillTimer(window_.get(), kBackgroundTimer);
        (void)KillTimer(window_.get(), kLoaderTimer);
        (void)DestroyWindow(window_.get());  // WM_NCDESTROY lets go of the handle
    }
    disconnect_accessible();
    events_.clear();
    busy_ = false;
}

}  // namespace korvel::win32
