// Win32Dialogs::show: a task dialog with the message's own button captions.
#include "platform/win32/window/dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "platform/win32/system_library.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

namespace {

// Button ids are 1000 + position, so no custom button is ever taken for IDCANCEL, which
// the dialog reports when it is closed without a button.
constexpr int first_button_id = 1000;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Only version 6 of the common controls (chosen by the executable's manifest) has task
// dialogs; null when this process got an older one.
TaskDialogIndirectFunction task_dialog_function() {
    // The module stays loaded for the process's life.
    static const auto function = side_by_side_function<TaskDialogIndirectFunction>(
        L"comctl32.dll", "TaskDialogIndirect");
    return function;
}

// The width, in dialog units of the message font, that the longest line needs besides the
// icon and the margins. Task dialogs otherwise break lines at a width of their own (and
// wine ignores TDF_SIZE_TO_CONTENT); a message's lines are where its "|" were. 0 when the
// font cannot be measured.
UINT content_width(const std::wstring& content) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
    const unique_hdc dc(CreateCompatibleDC(nullptr));
    const unique_hfont font(CreateFontIndirectW(&metrics.lfMessageFont));
    if (!dc || !font) return 0;
    const selected_object selected(dc.get(), font.get());

    // The average character width as dialogs reckon it for their units.
    static constexpr wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32W(dc.get(), alphabet, 52, &size);
    const int base = (size.cx / 26 + 1) / 2;
    LONG widest = 0;
    for (std::size_t start = 0; start <= content.size();) {
        const auto end = std::min(content.find(L'\n', start), content.size());
        if (end > start && GetTextExtentPoint32W(dc.get(), content.data() + start,
                                                 static_cast<int>(end - start), &size))
            widest = std::max(widest, size.cx);
        start = end + 1;
    }
    if (base <= 0) return 0;

    constexpr int margins = 30;  // dialog units around the text and beside the icon
    const int screen = MulDiv(GetSystemMetrics(SM_CXSCREEN), 4, base);
    return static_cast<UINT>(
        std::min(MulDiv(widest + GetSystemMetrics(SM_CXICON), 4, base) + margins, screen));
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
    if (id == 0) return platform::not_shown;  // the box could not be made
    if (count <= 1) return id == IDOK ? 1 : 0;
    switch (id) {
        case IDYES:
            return 1;
        case IDNO:
            return 2;
        case IDCANCEL:
            return count >= 3 ? 3 : 0;
        default:
            return 0;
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
        message.default_button >= 1 &&
                static_cast<std::size_t>(message.default_button) <= captions.size()
            ? message.default_button
            : 1;

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner();
    // As wide as the longest line, so that only "|" breaks lines, as in a message box.
    config.cxWidth = content_width(content);
    if (config.cxWidth == 0) config.dwFlags = TDF_SIZE_TO_CONTENT;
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
    return show_message_box(config.hwndParent, message, content, captions.size(), default_position);
}

}  // namespace korvel::win32
