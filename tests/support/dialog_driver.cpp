/*
 * Finds a visible top-level window of a given process and lets a test read and operate it from
 * outside through window messages. Texts and the icon are fetched with sent messages under a time
 * limit, so a hung dialog gives an empty result instead of blocking the test. Clicks, keys and
 * closing are posted, so those calls return before the dialog has acted. Child windows are
 * enumerated afresh on each query, so a result describes only that moment.
 */
#include "tests/support/dialog_driver.h"

namespace korvel::drive {
namespace {

// The limit is per message, not per call: text_of sends two, so one unresponsive control can cost
// about 4 seconds.
constexpr UINT kMessageTimeoutMs = 2000;

// Window class names ignore case, hence the TRUE: "BUTTON" matches "Button".
bool is_class(HWND window, const wchar_t* name) {
    return CompareStringOrdinal(class_of(window).c_str(), -1, name, -1, TRUE) == CSTR_EQUAL;
}

// EnumChildWindows also descends into children of children, so controls in nested panes are
// included.
std::vector<HWND> children_of(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) CALLBACK {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// Erasing one character drops the \r and leaves \n: "a\r\nb" becomes "a\nb".
std::wstring with_plain_line_breaks(std::wstring text) {
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at))
        text.erase(at, 1);
    return text;
}

// The static type is a number in the low bits, not a flag. Testing SS_ICON (3) with a plain &
// would also accept SS_CENTER (1).
bool is_icon_static(HWND window) {
    return (GetWindowLongW(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

struct Search {
    DWORD pid;
    bool (*wanted)(HWND);
    HWND found;
};

}  // namespace

// Sends WM_GETTEXT itself because GetWindowTextW does not fetch a control's text from another
// process. An empty result can mean no text or no answer.
std::wstring text_of(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                             &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied))
        return {};
    // The text may change between the two messages. For five characters the buffer holds six and
    // copied is 5; the clamp keeps the terminator's slot out of the result.
    text.resize(copied < text.size() ? copied : text.size() - 1);
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    const int n = GetClassNameW(window, name, ARRAYSIZE(name));
    return std::wstring(name, n > 0 ? n : 0);
}

std::vector<std::wstring> Dialog::texts() const {
    std::vector<std::wstring> result;
    for (HWND child : children_of(window_)) {
        if (!is_class(child, L"Static") || is_icon_static(child)) continue;
        std::wstring text = with_plain_line_breaks(text_of(child));
        if (!text.empty()) result.push_back(std::move(text));
    }
    return result;
}

HICON Dialog::icon() const {
    const HWND child = icon_window();
    DWORD_PTR icon = 0;
    if (!child ||
        !SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &icon))
        return nullptr;
    return reinterpret_cast<HICON>(icon);
}

HWND Dialog::icon_window() const {
    for (HWND child : children_of(window_))
        if (is_class(child, L"Static") && is_icon_static(child) && IsWindowVisible(child))
            return child;
    return nullptr;
}

// Compares the whole text, with line breaks given as \n; hidden statics match too.
HWND Dialog::text_window(const std::wstring& text) const {
    for (HWND child : children_of(window_))
        if (is_class(child, L"Static") && !is_icon_static(child) &&
            with_plain_line_breaks(text_of(child)) == text)
            return child;
    return nullptr;
}

std::vector<DialogButton> Dialog::buttons() const {
    std::vector<DialogButton> result;
    for (HWND child : children_of(window_)) {
        if (!is_class(child, L"Button") || !IsWindowVisible(child)) continue;
        result.push_back({child, GetDlgCtrlID(child), text_of(child)});
    }
    return result;
}

std::vector<std::wstring> Dialog::button_captions() const {
    std::vector<std::wstring> captions;
    for (const DialogButton& button : buttons()) captions.push_back(button.caption);
    return captions;
}

// The caption must match exactly, including any & that marks an access key. True means only that
// the click was posted.
bool Dialog::press(const std::wstring& caption) const {
    for (const DialogButton& button : buttons()) {
        if (button.caption != caption) continue;
        // Posted, not sent: the press may open another modal window in the dialog's
        // process, and the test goes on while it is up.
        return PostMessageW(button.window, BM_CLICK, 0, 0) != FALSE;
    }
    return false;
}

void Dialog::press_key(WPARAM key) const {
    // Posted to the control with the focus, as the keyboard would; the dialog's own
    // message loop turns Enter and Esc into its commands.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = window_;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
    // The low word is the repeat count and the scan code starts at bit 16: Enter (0x1C) gives
    // 0x001C0001. The release also sets bits 30 and 31, giving 0xC01C0001.
    PostMessageW(target, WM_KEYDOWN, key, (scan << 16) | 1);
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u) | (scan << 16));
}

void Dialog::close() const { PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0); }

void Dialog::move_to(int x, int y) const {
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND find_window(DWORD pid, bool (*wanted)(HWND)) {
    Search search{pid, wanted, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) CALLBACK {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->pid || !IsWindowVisible(window) || !s->wanted(window)) return TRUE;
            // Returning FALSE stops the enumeration at the first match.
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND wait_for_window(DWORD pid, HANDLE process, milliseconds timeout, bool (*wanted)(HWND)) {
    HWND window = nullptr;
    wait_until(
        [&] {
            // The search precedes the process check, and a process that has ended also stops the
            // wait, so a crash needn't use up the timeout. Null covers both exit and timeout.
            window = find_window(pid, wanted);
            return window != nullptr || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        },
        timeout);
    return window;
}

// #32770 is the system's own dialog class, which message boxes share.
bool is_dialog(HWND window) { return is_class(window, L"#32770"); }

HWND find_dialog(DWORD pid) { return find_window(pid, is_dialog); }

HWND wait_for_dialog(DWORD pid, HANDLE process, milliseconds timeout) {
    return wait_for_window(pid, process, timeout, is_dialog);
}

}  // namespace korvel::drive
