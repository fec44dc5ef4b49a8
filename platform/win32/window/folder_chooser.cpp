// Win32Dialogs::choose_folder: the shell's classic folder chooser with edit box and status
// line, which the new dialog style would drop.
#include <vector>

#include "platform/text.h"
#include "platform/win32/grow_buffer.h"
#include "platform/win32/scope_exit.h"
#include "platform/win32/shell_functions.h"
#include "platform/win32/system/file_system.h"
#include "platform/win32/unique_any.h"
#include "platform/win32/window/dialogs.h"

namespace korvel::win32 {

namespace {

using unique_pidl = unique_any<PIDLIST_ABSOLUTE, ::CoTaskMemFree>;

// The full path of `folder`, worked out from its text alone: the chooser is not to wait on
// a file server on the window's thread before it is even shown.
std::optional<std::wstring> full_path_of(const std::wstring& folder) {
    if (folder.empty()) return std::nullopt;
    auto full = grow_buffer([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(folder.c_str(), size, buffer, nullptr);
    });
    if (full && full->empty()) return std::nullopt;
    return full;
}

std::optional<std::wstring> path_of(PCIDLIST_ABSOLUTE item) {
    std::vector<wchar_t> buffer(32768);
    if (shell::path_from_id_list(item, buffer.data(), static_cast<DWORD>(buffer.size())))
        return std::wstring(buffer.data());
    return std::nullopt;
}

bool is_drive_root(const std::wstring& path) {
    return path.size() == 3 && path[1] == L':' && path[2] == L'\\';
}

struct ChooserState {
    std::wstring selection;  // full path selected when the chooser opens
    bool shown = false;      // it came up: a null result is then the user's cancel
};

int CALLBACK chooser_event(HWND chooser, UINT event, LPARAM argument, LPARAM data) noexcept {
    try {
        auto* state = reinterpret_cast<ChooserState*>(data);
        switch (event) {
            case BFFM_INITIALIZED:
                state->shown = true;
                SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE,
                             reinterpret_cast<LPARAM>(state->selection.c_str()));
                break;
            case BFFM_SELCHANGED: {
                const auto path = path_of(reinterpret_cast<PCIDLIST_ABSOLUTE>(argument));
                const std::wstring status = path.value_or(std::wstring());
                SendMessageW(chooser, BFFM_SETSTATUSTEXTW, 0,
                             reinterpret_cast<LPARAM>(status.c_str()));
                break;
            }
            case BFFM_VALIDATEFAILEDW:
                return 1;  // a typed name that is no folder: keep the chooser open
            default:
                break;
        }
    } catch (...) {
        // Nothing may leave through the shell; the chooser works on without the status.
    }
    return 0;
}

}  // namespace

platform::FolderChoice Win32Dialogs::choose_folder(const std::wstring& title,
                                                   const std::wstring& start) {
    // The chooser needs COM on this thread. The classic style needs no OLE (drag and drop
    // belongs to the new style), so an apartment is enough; when the caller holds one
    // already this only counts up and down.
    const com_apartment com;
    const std::wstring before = current_directory();
    // Whatever the shell does meanwhile, the caller finds its current directory unchanged.
    const scope_exit put_back([&] {
        if (!before.empty() && current_directory() != before)
            (void)SetCurrentDirectoryW(before.c_str());
    });

    ChooserState state;
    state.selection = full_path_of(trim_trailing(start)).value_or(before);

    wchar_t display_name[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner();
    info.pszDisplayName = display_name;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_STATUSTEXT | BIF_VALIDATE;
    info.lpfn = &chooser_event;
    info.lParam = reinterpret_cast<LPARAM>(&state);
    const unique_pidl chosen(shell::browse_for_folder(&info));

    if (!chosen) return state.shown ? platform::FolderChoice{} : platform::FolderChoice::could_not_show();
    auto path = path_of(chosen.get());
    if (!path || path->empty()) return {};
    if (path->back() == L'\\' && !is_drive_root(*path)) path->pop_back();
    return path;
}

}  // namespace korvel::win32
