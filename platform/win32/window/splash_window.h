#pragma once
// The splash window on Win32: one top-level window built from ui::kSplashWindow and
// ui::kSplashControls. It paints its picture, texts, loader image and close control
// itself into one back buffer (transparent child windows over the animated picture show
// stale text), the progress bar included: it has no child window. A screen reader learns
// of all of it from the window's own accessible object (splash_accessible.h). Its own 10 ms
// timer is taken straight from the message queue by next_event(), so ticks that a modal
// loop dispatches are dropped rather than counted.
#include <windows.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/pumping_wait.h"
#include "platform/win32/unique_any.h"
#include "platform/win32/window/scaled_animation.h"
#include "platform/win32/window/splash_accessible.h"
#include "platform/win32/window/window_fonts.h"
#include "platform/window.h"
#include "ui/accessible_tree.h"
#include "ui/contrast.h"
#include "ui/dialog_units.h"
#include "ui/splash_layout.h"

namespace korvel::win32 {

// The engine's rectangles and the system's.
inline RECT to_rect(const ui::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
inline ui::Rect from_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

class Win32SplashWindow final : public platform::Window {
public:
    // `instance`: the module whose resources hold the icon and the pictures.
    explicit Win32SplashWindow(HINSTANCE instance);
    ~Win32SplashWindow() override;
    Win32SplashWindow(const Win32SplashWindow&) = delete;
    Win32SplashWindow& operator=(const Win32SplashWindow&) = delete;

    void open() override;
    int next_event() override;
    void post_event(int event) override;
    bool is_open() const override { return static_cast<bool>(window_); }
    void close() override;
    std::uint32_t open_error() const override { return open_error_; }

    void bind_text(int control, const std::wstring* variable) override;
    void bind_number(int control, const double* variable) override;
    void set_text(int control, const std::wstring& text) override;
    void show(int control) override;
    void redisplay(int control) override;
    void select(int control) override;

    void show_busy_cursor() override;
    void restore_cursor() override;
    void move_onto_visible_desktop() override;

    ui::FontAttributes window_font() const override { return window_attributes_; }
    std::vector<ui::ControlFont> control_fonts() const override;
    void refont(const ui::FontAttributes& window_font,
                const std::vector<ui::ControlFont>& controls) override;

    // Waits for `object` while the window goes on answering: it paints, animates, keeps its
    // cursor and can be moved. Its ticks meanwhile are dropped, not delivered as events; a
    // close of the window (or of the session) ends the wait as `closed`, unless it is not
    // `closable`: then a close waits in the queue, and the end of the session is passed on
    // once the wait is over.
    WaitEnd wait_answering(HANDLE object, DWORD timeout_ms, bool closable = true);

    // The window, for owning message boxes; null while closed.
    HWND handle() const { return window_.get(); }
    // A control's place in client pixels, and whether it is shown (for tests and checks).
    RECT control_rect(int control) const;
    bool is_shown(int control) const;
    ui::BaseUnits base_units() const { return units_; }
    // The font a control's text is drawn with; null for a control without text.
    HFONT font_handle(int control) const;
    // The DPI the window is laid out and drawn at, and its two pictures (null when missing).
    int dpi() const { return dpi_; }
    const ScaledAnimation* background_picture() const { return background_.get(); }
    const ScaledAnimation* loader_picture() const { return loader_.get(); }

    static constexpr UINT_PTR kTickTimer = 1;  // the window's own tick

private:
    friend class SplashAccessible;  // reads the controls as they stand, presses ?CLOSE

    static constexpr UINT_PTR kBackgroundTimer = 2;
    static constexpr UINT_PTR kLoaderTimer = 3;
    static constexpr UINT kEventMessage = WM_APP + 1;  // wParam: an event posted with post_event

    // A control of the window as it stands: its place, text, font and bindings.
    struct ControlState {
        ui::ControlSpec layout;
        RECT rect{};
        bool visible = false;
        std::wstring text;
        const std::wstring* bound_text = nullptr;
        const double* bound_number = nullptr;
        ui::FontAttributes attributes;  // of a control that shows text
        unique_hfont font;
        COLORREF colour = 0;
    };

    // The system calls it: no exception leaves it.
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);

    ControlState* find(int control);
    const ControlState* find(int control) const;
    void lay_out();
    FontMetrics make_fonts();
    ui::Size outer_size() const;
    ui::Size outer_size_at(ui::Size client, int dpi) const;
    void apply_dpi(int dpi);
    void fit_pictures();
    void make_icons();
    void add_unpainted_parts();
    ui::Size picture_size() const;
    void start_animation(UINT_PTR timer, const ScaledAnimation* picture);
    void invalidate(const ControlState& control);
    void update_progress(const ControlState& control);
    void set_shown_text(ControlState& control, std::wstring text);
    void queue(int event) { events_.push_back(event); }
    bool take_close_request();

    // Messages, each answered in the file named for it (splash_window_on_*.cpp).
    void on_paint();
    void on_timer(UINT_PTR id);
    bool on_set_cursor();
    void on_button_down(POINT at);
    void on_button_up(POINT at);
    void on_mouse_move(POINT at);
    void on_mouse_leave();
    void on_capture_lost();
    void on_key_down(WPARAM key);
    void on_key_up(WPARAM key);
    void on_focus_lost();
    bool on_get_dpi_scaled_size(int dpi, SIZE* size) const;
    void on_dpi_changed(int dpi, const RECT& suggested);
    void on_focus();
    void on_ui_state_changed(WPARAM wparam, LPARAM lparam);
    void read_ui_state();
    void set_focus_cues(bool shown);
    bool shows_focus_cue() const;
    void press_close();
    void set_close_look(bool hot, bool pushed);
    void on_settings_changed();
    void read_contrast();

    // For readers (splash_window_accessible.cpp).
    LRESULT on_get_object(WPARAM wparam, LPARAM lparam);
    // Tells readers of a change (an EVENT_OBJECT_...) to an element (ui/accessible_tree.h).
    void raise(DWORD event, int child) const;
    void disconnect_accessible();
    ui::ElementPlaces element_places() const;

    HINSTANCE instance_;
    com_apartment com_;  // WIC decodes the pictures on this thread
    ui::WindowSpec spec_;
    ui::FontAttributes window_attributes_;
    std::array<ControlState, ui::kSplashControls.size()> controls_;

    // Owned resources outlive the window that uses them.
    unique_hicon big_icon_;
    unique_hicon small_icon_;
    unique_hfont window_font_;
    std::unique_ptr<ScaledAnimation> background_;
    std::unique_ptr<ScaledAnimation> loader_;
    unique_hdc picture_dc_;
    unique_hwnd window_;  // set at WM_NCCREATE, released at WM_NCDESTROY

    DWORD open_error_ = 0;
    int dpi_ = USER_DEFAULT_SCREEN_DPI;  // fonts, layout and pictures are made for it
    ui::BaseUnits units_{};
    ui::Size client_{};
    std::deque<int> events_;
    int selected_ = 0;
    bool busy_ = false;
    bool close_hot_ = false;       // pointer over ?CLOSE
    bool close_pushed_ = false;    // drawn pressed
    bool mouse_captured_ = false;  // pressed with the mouse, waiting for the release
    bool space_down_ = false;      // pressed with Space, waiting for its release
    bool has_focus_ = false;       // the keyboard's, for the selected control
    bool focus_cues_ = false;      // the system's rule: shown once the keyboard is used
    bool painted_once_ = false;
    int bar_position_ = 0;  // the whole percentage the bar shows, or will when shown
    ui::Contrast contrast_;
    com_ptr<SplashAccessible> accessible_;  // made at the first WM_GETOBJECT
};

}  // namespace korvel::win32
