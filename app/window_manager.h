#pragma once
// The window manager: standard handling of one window and the driver that runs it. A
// window controller derives from it and overrides the four operations it needs; their
// PascalCase names (Setup, HandleEvent, RunWindow, ...) are the window engine's fixed
// entry points.
#include "platform/window.h"

namespace korvel {

// What an operation of the window manager reports: it did its work, or it found nothing
// left to do (a second Shutdown). RunWindow runs the event loop only after a Setup that
// did its work.
enum StepResult : int { did_work = 0, nothing_to_do = 5 };

class WindowManager {
public:
    explicit WindowManager(platform::Window& window) : window_(window) {}
    virtual ~WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Setup, then every event through HandleEvent until the window has closed, then
    // Shutdown. Returns Shutdown's result.
    int RunWindow();

protected:
    virtual int Setup();
    // Reports did_work the first time, nothing_to_do afterwards.
    virtual int Shutdown();
    // Every event; the standard version hands it to HandleWindowEvent.
    virtual int HandleEvent(int event);
    // Open: redisplay the window and select the first control. Close, close-down: close.
    virtual int HandleWindowEvent(int event);

    platform::Window& window() { return window_; }
    void set_first_control(int control) { first_control_ = control; }

private:
    platform::Window& window_;
    int first_control_ = 0;
    bool shut_down_ = false;
};

}  // namespace korvel
