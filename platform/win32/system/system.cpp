#include "platform/win32/system/system.h"

#include "platform/win32/shell_functions.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

std::wstring Win32System::windows_directory() {
    // The launcher has always asked with this size; a longer folder gives no text.
    constexpr UINT size = 255;
    wchar_t buffer[size] = {};
    const UINT n = GetWindowsDirectoryW(buffer, size);
    if (n == 0 || n >= size) return {};
    return std::wstring(buffer, n);
}

std::wstring Win32System::app_data_folder() {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(shell::get_folder_path(CSIDL_APPDATA | CSIDL_FLAG_CREATE, SHGFP_TYPE_CURRENT,
                                      buffer)))
        return {};
    std::wstring folder = buffer;
    // Callers append "\name"; a root's own "\" would double it.
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

std::wstring Win32System::command_line() {
    const wchar_t* line = GetCommandLineW();
    return line ? line : L"";
}

int Win32System::local_year() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wYear;
}

std::uint64_t Win32System::steady_ms() { return GetTickCount64(); }

void Win32System::exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace korvel::win32
