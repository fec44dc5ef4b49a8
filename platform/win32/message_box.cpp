// Win32Dialogs::show: a task dialog with the message's own button captions.
#include "platform/win32/dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace korvel::win32 {

namespace {

// Button ids are 1000 + position, so no custom button is ever taken for IDCANCEL, which
// the dialog reports when it is closed without a button.
constexpr int first_button_id = 1000;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Only version 6 of the common controls (chosen by the executable's manifest) has task
// dialogs; null when this process got an older one.
TaskDialogIndirectFunction task_dialog_function() {
    // The module stays loaded for the process's life; the manifest's redirection applies
    // before the system folder search.
    static const TaskDialogIndirectFunction function = [] {
        HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return TaskDialogIndirectFunction{};
        // Through void(*)(): GetProcAddress's generic type converts to any function type.
        return reinterpret_cast<TaskDialogIndirectFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "TaskDialogIndirect")));
    }();
    return function;
}

int position_of(int id, std::size_t count) {
    const int position = id - first_button_id;
    return position >= 1 && static_cast<std::size_t>(position) <= count ? position : 0;
}

// Without task dialogs: a message box with standard buttons in place of the captions
// (OK; Yes/No; Yes/No/Cancel), positions kept; a fourth and later button is lost.
int show_message_box(HWND owner, const platform::Message& message, const std::wstring& text,
                     std::size_t count, int default_position) {
    UINT type = count <= 1 ? MB_OK : count == 2 ? MB_YESNO : MB_YESNOCANCEL;
    if (message.icon == platform::MessageIcon::question) type |= MB_ICONQUESTION;
    if (message.icon == platform::MessageIcon::exclamation) type |= MB_ICONEXCLAMATION;
    if (default_position == 2) type |= MB_DEFBUTTON2;
    if (default_position == 3) type |= MB_DEFBUTTON3;
    const int id = MessageBoxW(owner, text.c_str(), message.caption.c_str(), type);
    if (count <= 1) return id == IDOK ? 1 : 0;
    switch (id) {
        case IDYES: return 1;
        case IDNO: return 2;
        case IDCANCEL: return count >= 3 ? 3 : 0;
        default: return 0;
    }
}

}  // namespace

int Win32Dialogs::show(const platform::Message& message) {
    std::wstring content = message.text;
    std::replace(content.begin(), content.end(), L'|', L'\n');

    const std::vector<std::wstring> captions =
        message.buttons.empty() ? std::vector<std::wstring>{L"OK"} : message.buttons;
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (std::size_t i = 0; i < captions.size(); ++i)
        buttons.push_back({first_button_id + static_cast<int>(i) + 1, captions[i].c_str()});
    const int default_position =
        message.default_button >= 1 && static_cast<std::size_t>(message.default_button) <= captions.size()
            ? message.default_button
            : 1;

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner();
    // Without this flag Esc and the close box do nothing (there is no Cancel button).
    if (message.cancellable) config.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = message.caption.c_str();  // never null: null shows the exe's name
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = first_button_id + default_position;
    switch (message.icon) {
        case platform::MessageIcon::question:
            // Task dialogs have no built-in question icon; the system's one comes as a handle.
            config.dwFlags |= TDF_USE_HICON_MAIN;
            config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
            break;
        case platform::MessageIcon::exclamation:
            config.pszMainIcon = TD_WARNING_ICON;  // the system's exclamation (warning) icon
            break;
        case platform::MessageIcon::none:
            break;
    }

    if (const auto task_dialog = task_dialog_function()) {
        int pressed = 0;
        if (SUCCEEDED(task_dialog(&config, &pressed, nullptr, nullptr)))
            return position_of(pressed, captions.size());
    }
    return show_message_box(config.hwndParent, message, content, captions.size(),
                            default_position);
}

}  // namespace korvel::win32
