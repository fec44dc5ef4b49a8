#include "platform/win32/system_library.h"

#include <utility>

namespace korvel::win32 {

namespace {

std::vector<std::string>& failing_lookups() {
    static std::vector<std::string> names;
    return names;
}

std::wstring system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

}  // namespace

FARPROC find_function(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    for (const auto& failing : failing_lookups())
        if (failing == name) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
    return GetProcAddress(module, name);
}

void fail_lookups_for_test(std::vector<std::string> names) { failing_lookups() = std::move(names); }

bool dll_search_flags_supported() {
    // kernel32 is in every process from its start.
    return find_function(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories") != nullptr;
}

void restrict_dll_search() {
    using SetDefaultFunction = BOOL(WINAPI*)(DWORD);
    const auto set_default = reinterpret_cast<SetDefaultFunction>(reinterpret_cast<void (*)()>(
        find_function(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // The older form: the current directory leaves the search, and every DLL the launcher
    // loads itself is named by its full path.
    (void)SetDllDirectoryW(L"");
}

HMODULE load_system_library(const wchar_t* dll) {
    if (dll_search_flags_supported())
        return LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const std::wstring folder = system_folder();
    if (folder.empty()) return nullptr;
    // With the altered search, what the DLL imports is looked for in its own folder (the
    // system folder) first; the program's folder is not searched at all.
    return LoadLibraryExW((folder + L"\\" + dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE load_side_by_side_library(const wchar_t* dll) {
    ACTCTX_SECTION_KEYED_DATA redirected{};
    redirected.cbSize = sizeof redirected;
    if (!FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, dll,
                                  &redirected))
        return load_system_library(dll);
    if (dll_search_flags_supported())
        return LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Loaded by name, the DLL's own imports are searched for in the program's folder first.
    // The one that is not a known DLL (the theme library of the common controls) is loaded
    // from the system folder before, so that its name is found among the loaded modules.
    (void)load_system_library(L"uxtheme.dll");
    return LoadLibraryExW(dll, nullptr, 0);
}

}  // namespace korvel::win32
