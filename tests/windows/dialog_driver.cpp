/*
 * Looks windows up by enumeration and works them with messages. Each search hands its callback the
 * address of a result through LPARAM; the callback fills it and returns FALSE to end the search or
 * TRUE to go on. Reads are sent with a timeout because they need an answer, while keys, clicks and
 * closing are posted and return at once. Nothing is kept between calls, so each look reads the
 * dialog afresh.
 */
#include "dialog_driver.h"

#include <algorithm>

namespace korvel::test {

namespace {

// The sleeps alone add up to 600 * 50 ms = 30 seconds before a wait gives up; slow answers from
// the dialog come on top.
constexpr int polls = 600;  // of 50 ms: generous on a loaded machine
constexpr UINT send_timeout_ms = 5000;

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// A window that does not answer in time gives an empty string, just like one without text. The
// size passed counts the terminating null and the returned length does not, so text is cut at 4095
// characters.
std::wstring text_of(HWND window) {
    std::vector<wchar_t> buffer(4096);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(),
                             reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                             send_timeout_ms, &length))
        return {};
    return std::wstring(buffer.data(), length);
}

BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        class_of(window) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collect_child(HWND child, LPARAM data) {
    auto& view = *reinterpret_cast<DialogView*>(data);
    const auto kind = class_of(child);
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
        // The static types are numbers, not flags: SS_ICON is 3 and shares bits with SS_CENTER (1)
        // and SS_RIGHT (2), so the masked value is compared whole.
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            DWORD_PTR icon = 0;
            SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, send_timeout_ms, &icon);
            if (icon) view.icons.push_back(reinterpret_cast<HICON>(icon));
        } else {
            view.labels.push_back(text_of(child));
        }
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
        view.buttons.push_back(text_of(child));
    }
    return TRUE;
}

BOOL CALLBACK find_label(HWND child, LPARAM data) {
    auto& [text, found] = *reinterpret_cast<std::pair<const std::wstring*, HWND>*>(data);
    if (_wcsicmp(class_of(child).c_str(), L"Static") == 0 && text_of(child) == *text) {
        found = child;
        return FALSE;
    }
    return TRUE;
}

// The caption must match exactly, access key mark included: "Retry" does not find "&Retry".
BOOL CALLBACK find_button(HWND child, LPARAM data) {
    auto& [caption, found] = *reinterpret_cast<std::pair<const std::wstring*, HWND>*>(data);
    if (_wcsicmp(class_of(child).c_str(), L"Button") == 0 && text_of(child) == *caption) {
        found = child;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND wait_for_dialog() {
    for (int i = 0; i < polls; ++i) {
        HWND found = nullptr;
        EnumWindows(&find_dialog, reinterpret_cast<LPARAM>(&found));
        if (found) return found;
        Sleep(50);
    }
    return nullptr;
}

DialogView view_of(HWND dialog) {
    DialogView view;
    view.title = text_of(dialog);
    view.owner = GetWindow(dialog, GW_OWNER);
    EnumChildWindows(dialog, &collect_child, reinterpret_cast<LPARAM>(&view));
    return view;
}

bool wait_for_label(HWND dialog, const std::wstring& text) {
    for (int i = 0; i < polls; ++i) {
        for (const auto& label : view_of(dialog).labels)
            if (label == text) return true;
        Sleep(50);
    }
    return false;
}

bool lines_fit(HWND dialog, const std::wstring& text) {
    std::pair<const std::wstring*, HWND> search{&text, nullptr};
    EnumChildWindows(dialog, &find_label, reinterpret_cast<LPARAM>(&search));
    if (!search.second) return false;
    DWORD_PTR font = 0;
    SendMessageTimeoutW(search.second, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, send_timeout_ms, &font);
    RECT client{};
    GetClientRect(search.second, &client);

    HDC dc = CreateCompatibleDC(nullptr);
    // A null font means the control draws in the system font, which a new DC already has selected.
    const HGDIOBJ previous = font ? SelectObject(dc, reinterpret_cast<HFONT>(font)) : nullptr;
    bool fit = true;
    for (std::size_t start = 0; start <= text.size();) {
        // For "ab\ncd" the passes measure 0 to 2 and 3 to 5, then start is 6 and the loop ends.
        // Without the min, the last line would end at npos.
        const auto end = std::min(text.find(L'\n', start), text.size());
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data() + start, static_cast<int>(end - start), &size);
        if (size.cx > client.right) fit = false;
        start = end + 1;
    }
    // The font belongs to the control, so it is taken out of the DC again and not deleted.
    if (previous) SelectObject(dc, previous);
    DeleteDC(dc);
    return fit;
}

void press_key(HWND dialog, WPARAM key) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = dialog;
    // cbSize must be set before this call or it fails. Without a focused control the key goes to
    // the dialog itself.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // Repeat count 1, with the two top bits saying that the key was down and is now released.
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// True means that the button was found and the click posted; the dialog may not have handled it
// yet.
bool click(HWND dialog, const std::wstring& caption) {
    std::pair<const std::wstring*, HWND> search{&caption, nullptr};
    EnumChildWindows(dialog, &find_button, reinterpret_cast<LPARAM>(&search));
    if (!search.second) return false;
    PostMessageW(search.second, BM_CLICK, 0, 0);
    return true;
}

void close_box(HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

}  // namespace korvel::test
