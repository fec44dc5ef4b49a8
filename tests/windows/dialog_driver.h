#pragma once
// Finds this process's dialog boxes and works them from another thread, as a user would:
// reads the texts, presses keys and buttons. Messages are posted, so a dialog that does not
// react leaves the driver free to try something else.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test {

struct DialogView {
    std::wstring title;
    std::vector<std::wstring> labels;   // Static texts, in child order
    std::vector<std::wstring> buttons;  // Button captions, in child order
    std::vector<HICON> icons;           // icons shown by Static icon controls
    HWND owner = nullptr;
};

// Waits (bounded) for a visible dialog box of this process; null when none came.
HWND wait_for_dialog();
DialogView view_of(HWND dialog);
// Waits (bounded) until some label of the dialog reads `text`.
bool wait_for_label(HWND dialog, const std::wstring& text);
// Whether the label that reads `text` is wide enough for each of its lines, so that the
// only line breaks are the text's own.
bool lines_fit(HWND dialog, const std::wstring& text);
// Posts a key press to the control that has the focus in the dialog.
void press_key(HWND dialog, WPARAM key);
// Posts a click to the button with this caption; false when there is none.
bool click(HWND dialog, const std::wstring& caption);
// Posts the system menu's Close, as the title bar's close box does.
void close_box(HWND dialog);

// Runs `drive` on a thread with the dialog that `show` brings up, and returns what `show`
// returned.
template <typename Result>
Result drive_dialog(const std::function<Result()>& show, const std::function<void(HWND)>& drive) {
    std::thread driver([&] {
        if (HWND dialog = wait_for_dialog()) drive(dialog);
    });
    Result result = show();
    driver.join();
    return result;
}

}  // namespace korvel::test
