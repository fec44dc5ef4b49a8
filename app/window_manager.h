#pragma once
// The window manager: standard handling of one window and the driver that runs it. A
// window controller derives from it and overrides the four operations it needs; their
// PascalCase names (Setup, HandleEvent, RunWindow, ...) are the window engine's fixed
// entry points.
#include "platform/window.h"

namespace korvel {

// Status codes of the window manager's operations.
enum Level : int { benign = 0, notify = 5 };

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
    // Reports benign the first time it did its work, notify afterwards.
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
