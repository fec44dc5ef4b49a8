#include "platform/win32/system/process.h"

#include <algorithm>
#include <vector>

#include "platform/win32/grow_buffer.h"
#include "platform/win32/shell_functions.h"
#include "platform/win32/system/file_system.h"
#include "platform/win32/system/started_process.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

namespace {

using unique_hlocal = unique_any<HLOCAL, ::LocalFree>;

// The system's "the requested operation requires elevation" (mingw's headers lack it).
constexpr DWORD error_elevation_required = 740;

std::wstring trim_blanks(const std::wstring& s) {
    const auto first = s.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return s.substr(first, s.find_last_not_of(L' ') - first + 1);
}

std::wstring folder_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// GetModuleFileNameW reports a short buffer by filling it, not by the size it needs.
std::wstring own_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int round = 0; round < 8; ++round) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return buffer.substr(0, n);
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

std::vector<std::wstring> program_search_folders() {
    std::vector<std::wstring> folders;
    folders.push_back(folder_of(own_executable()));
    folders.push_back(current_directory());
    folders.push_back(grow_buffer([](wchar_t* b, DWORD n) {
                          return GetSystemDirectoryW(b, n);
                      }).value_or(std::wstring()));
    const std::wstring windows = grow_buffer([](wchar_t* b, DWORD n) {
                                     return GetWindowsDirectoryW(b, n);
                                 }).value_or(std::wstring());
    if (!windows.empty()) folders.push_back(windows + L"\\System");  // the 16-bit one
    folders.push_back(windows);
    const std::wstring path = grow_buffer([](wchar_t* b, DWORD n) {
                                  return GetEnvironmentVariableW(L"PATH", b, n);
                              }).value_or(std::wstring());
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

bool is_plain_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What the support log says of a started process (its id and the file that runs), and
// the process itself, kept so that the hand-over wait can see it end.
platform::StartResult started(unique_handle process, bool through_shell) {
    platform::StartResult result{true, 0, false};
    result.through_shell = through_shell;
    if (!process) return result;
    result.process_id = GetProcessId(process.get());
    wchar_t path[MAX_PATH * 4];
    DWORD size = sizeof path / sizeof path[0];
    if (QueryFullProcessImageNameW(process.get(), 0, path, &size)) result.path.assign(path, size);
    result.process = std::make_shared<Win32StartedProcess>(std::move(process));
    return result;
}

platform::StartResult start_through_shell(const std::wstring& exe, const std::wstring& args) {
    // The shell may hand the start to COM objects; when the caller holds an apartment
    // already this only counts up and down.
    const com_apartment com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No UI of the shell's own: a failure comes back to the caller instead.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = exe.c_str();
    info.lpParameters = args.empty() ? nullptr : args.c_str();
    info.nShow = SW_SHOWNORMAL;
    // The shell may come back without a handle of the process (when it handed the start
    // to a program already running, for one).
    if (shell::execute(&info)) return started(unique_handle(info.hProcess), true);
    const DWORD error = GetLastError();
    return {false, error, error == ERROR_CANCELLED};
}

}  // namespace

platform::StartResult Win32ProcessStarter::start(const std::wstring& exe,
                                                 const std::wstring& args) {
    const std::wstring arguments = trim_blanks(args);
    std::wstring command = L"\"" + exe + L"\"";
    if (!arguments.empty()) command += L" " + arguments;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION created{};
    // No folder on the name: the system's search finds it (the launcher's own folder
    // first, then the current directory). CreateProcessW may write into the buffer.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &created)) {
        const unique_handle thread(created.hThread);
        return started(unique_handle(created.hProcess), false);
    }
    const DWORD error = GetLastError();
    if (error != error_elevation_required) return {false, error, false};
    // The shell searches elsewhere than the process start: hand it the very file that
    // asked for elevation, never a namesake of it.
    const auto program = resolve_program(exe);
    if (!program) return {false, ERROR_FILE_NOT_FOUND, false};
    return start_through_shell(*program, arguments);
}

std::optional<std::wstring> resolve_program(const std::wstring& name) {
    if (name.empty()) return std::nullopt;
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        const auto full = grow_buffer(
            [&name](wchar_t* b, DWORD n) { return GetFullPathNameW(name.c_str(), n, b, nullptr); });
        if (full && is_plain_file(*full)) return full;
        return std::nullopt;
    }
    // As the process start does: ".exe" is added to a name without an extension.
    const std::wstring file = name.find(L'.') == std::wstring::npos ? name + L".exe" : name;
    for (const auto& folder : program_search_folders()) {
        if (folder.empty()) continue;
        const bool has_separator = folder.back() == L'\\' || folder.back() == L'/';
        const std::wstring candidate = folder + (has_separator ? L"" : L"\\") + file;
        if (is_plain_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::wstring Win32ProcessStarter::describe_error(std::uint32_t error) {
    unique_hlocal text;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
    std::wstring description;
    if (n != 0 && text) description.assign(static_cast<const wchar_t*>(text.get()), n);
    const auto end = description.find_last_not_of(L" \t\r\n");
    description.erase(end == std::wstring::npos ? 0 : end + 1);
    if (description.empty()) description = L"System error " + std::to_wstring(error) + L".";
    return description;
}

}  // namespace korvel::win32
