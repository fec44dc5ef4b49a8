#pragma once
// The shell's functions that the launcher calls, loaded from the system folder when first
// called rather than imported: SHELL32 and what it pulls in would cost every start before
// the first paint, which needs none of them. Loaded the same way on every architecture,
// through GetProcAddress, so the declarations of the system headers give the calling
// convention and a missing function is a failure the caller already handles.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <shellapi.h>
#include <shlobj.h>

#include "platform/win32/system_library.h"

namespace korvel::win32::shell {

// Callers name the type with decltype of the system header's declaration, which is never
// evaluated: nothing refers to an import.
template <typename Function>
Function function(const char* name) {
    return system_function<Function>(L"shell32.dll", name);
}

inline HRESULT get_folder_path(int folder, DWORD flags, wchar_t* path) {
    static const auto call = function<decltype(&::SHGetFolderPathW)>("SHGetFolderPathW");
    return call ? call(nullptr, folder, nullptr, flags, path) : E_NOTIMPL;
}

inline BOOL execute(SHELLEXECUTEINFOW* info) {
    static const auto call = function<decltype(&::ShellExecuteExW)>("ShellExecuteExW");
    if (call) return call(info);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
}

inline PIDLIST_ABSOLUTE browse_for_folder(BROWSEINFOW* info) {
    static const auto call = function<decltype(&::SHBrowseForFolderW)>("SHBrowseForFolderW");
    return call ? call(info) : nullptr;
}

// Paths beyond MAX_PATH come back whole from the extended form; the classic one is the
// fallback.
inline bool path_from_id_list(PCIDLIST_ABSOLUTE item, wchar_t* buffer, DWORD size) {
    static const auto extended =
        function<decltype(&::SHGetPathFromIDListEx)>("SHGetPathFromIDListEx");
    if (extended && extended(item, buffer, size, GPFIDL_DEFAULT)) return true;
    static const auto call = function<decltype(&::SHGetPathFromIDListW)>("SHGetPathFromIDListW");
    return size >= MAX_PATH && call && call(item, buffer);
}

}  // namespace korvel::win32::shell
