#pragma once
// Drives a process's dialogs from outside, as a user would: finds a process's dialog,
// reads its caption and texts, lists its buttons and presses one or a key. Every message
// is posted or sent with a timeout, so a dialog that hangs or does not react leaves the
// test free. Used from another process (the end-to-end tests) and from another thread of
// the dialog's own process (the Windows tests). Under wine a task dialog is a "#32770"
// window with Static and Button children, so the plain window messages reach everything
// a user sees.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvel::drive {

using std::chrono::milliseconds;

// The window's text, read with a timeout so that a hung process cannot hang the test.
std::wstring text_of(HWND window);
std::wstring class_of(HWND window);

// Polls `ready` until it is true or `timeout` has passed; true when it became true.
template <typename Ready>
bool wait_until(Ready ready, milliseconds timeout, milliseconds poll = milliseconds(25)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(static_cast<DWORD>(poll.count()));
    }
}

struct DialogButton {
    HWND window;
    int id;
    std::wstring caption;  // as the dialog holds it, "&" included
};

class Dialog {
public:
    explicit Dialog(HWND window) : window_(window) {}
    HWND window() const { return window_; }
    bool exists() const { return IsWindow(window_) != FALSE; }

    std::wstring caption() const { return text_of(window_); }
    // The texts of its Static children that hold text, in child order; "\r\n" is read as
    // "\n", the line break a user sees either way.
    std::vector<std::wstring> texts() const;
    // The icon its Static icon child shows, or null. (Another process's icon: the handle
    // says there is one; shows_system_icon() in screen.h tells which.)
    HICON icon() const;
    // Its Static child that shows an icon, or null.
    HWND icon_window() const;
    // Its Static child whose text (read as texts() reads it) is `text`, or null.
    HWND text_window(const std::wstring& text) const;
    HWND owner() const { return GetWindow(window_, GW_OWNER); }
    std::vector<DialogButton> buttons() const;
    std::vector<std::wstring> button_captions() const;

    // Clicks the button with exactly this caption; false when there is none.
    bool press(const std::wstring& caption) const;
    // A key as the keyboard gives it, to the control with the focus. (wine: a task dialog
    // without a Cancel button ignores Esc even when it may be cancelled; Windows closes it.)
    void press_key(WPARAM key) const;
    void press_escape() const { press_key(VK_ESCAPE); }
    // What its title bar's close box does.
    void close() const;
    // Moves the dialog out of the way (it does not change what it shows).
    void move_to(int x, int y) const;

private:
    HWND window_;
};

// The first visible top-level window of process `pid` that `wanted` accepts, or null.
HWND find_window(DWORD pid, bool (*wanted)(HWND));
// Waits for such a window; null when none came within the timeout or the process ended.
HWND wait_for_window(DWORD pid, HANDLE process, milliseconds timeout, bool (*wanted)(HWND));

// Whether the window is a dialog box ("#32770").
bool is_dialog(HWND window);
// The first visible top-level dialog of process `pid`, or null.
HWND find_dialog(DWORD pid);
// Waits for such a dialog; null when none came within the timeout or the process ended.
HWND wait_for_dialog(DWORD pid, HANDLE process, milliseconds timeout);

}  // namespace korvel::drive
