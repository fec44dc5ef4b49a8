#pragma once
// The window engine as the launcher's logic sees it: one window built from the splash
// description (ui/splash_layout.h), numbered controls, bound variables and a stream of
// numbered events. next_event() is the event loop: the outer loop of the window manager
// and the nested wait of the hand-over both pull events through it.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/font_attributes.h"

namespace korvel::platform {

namespace event {
constexpr int close = 513;
constexpr int close_down = 514;
constexpr int open = 515;
constexpr int timer = 523;
constexpr int placement = 1450;  // the launcher's own: move onto the visible desktop
constexpr int none = 0;          // next_event() after the window has closed
}  // namespace event

class Window {
public:
    virtual ~Window() = default;

    // Builds and shows the window, starts its timer and animations, and queues the open
    // event as its first event.
    virtual void open() = 0;
    // Pumps the thread's messages until the window has an event, and returns it. Timer
    // events that come due while one is waiting are merged; timer events handled by a
    // modal loop (a message box) are not delivered.
    virtual int next_event() = 0;
    // Appends an event to the end of the window's event queue.
    virtual void post_event(int event) = 0;
    virtual bool is_open() const = 0;
    // Takes the window down; next_event() then returns event::none.
    virtual void close() = 0;
    // The system's error when open() could not make the window; 0 when it did.
    virtual std::uint32_t open_error() const = 0;

    // Bound variables: redisplay() shows their current values. A null variable ends the
    // binding; the control keeps the text it shows.
    virtual void bind_text(int control, const std::wstring* variable) = 0;
    virtual void bind_number(int control, const double* variable) = 0;

    virtual void set_text(int control, const std::wstring& text) = 0;
    virtual void show(int control) = 0;
    // Redraws one control from its bound variable, or the whole window for control 0.
    virtual void redisplay(int control) = 0;
    virtual void select(int control) = 0;  // gives a control the focus

    virtual void show_busy_cursor() = 0;
    virtual void restore_cursor() = 0;

    // Moves the window, unresized, wholly onto the visible desktop (all monitors, less the
    // primary taskbar); a window already inside stays where it is.
    virtual void move_onto_visible_desktop() = 0;

    // The font-override object's hold on the window. Fonts as the description resolves
    // them, or as the last refont left them.
    virtual ui::FontAttributes window_font() const = 0;
    // The controls that show text, in the order of their numbers.
    virtual std::vector<ui::ControlFont> control_fonts() const = 0;
    // Gives the window and the listed controls new fonts. The window and every control keep
    // their places and sizes in dialog units, measured with the new window font, so they
    // grow or shrink in pixels (the window's top left corner too); the splash image is
    // stretched to the new client area.
    virtual void refont(const ui::FontAttributes& window_font,
                        const std::vector<ui::ControlFont>& controls) = 0;
};

}  // namespace korvel::platform
