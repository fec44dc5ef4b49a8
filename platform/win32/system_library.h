#pragma once
// A function of a DLL that is not one of the system's known DLLs, loaded from the system
// folder only: a DLL of that name planted beside the program, or in the folder it was
// started from, is never taken for it. Also the place where the launcher limits the
// process's DLL search, and the look-up of functions that the oldest supported Windows
// (Windows 7 SP1 without later updates) lacks: each of those has a fallback at its caller.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <commctrl.h>

#include <string>
#include <vector>

namespace korvel::win32 {

// First in wWinMain. Where SetDefaultDllDirectories exists (Windows 8 and later; Windows 7
// only with update KB2533623, so it is looked up), every later search for a DLL, ours or
// one a system DLL makes, covers the system folder only. Without it, the current directory
// is taken out of the search (SetDllDirectoryW(L"")) and the launcher names every DLL it
// loads by its full path in the system folder (load_system_library).
void restrict_dll_search();

// True where the LOAD_LIBRARY_SEARCH_* flags can be used: where SetDefaultDllDirectories
// exists, as its documentation says.
bool dll_search_flags_supported();

// The DLL of that name from the system folder, loaded for the process's life; null when it
// is not there.
HMODULE load_system_library(const wchar_t* dll);

// A DLL that the manifest's side-by-side dependency redirects (the common controls): by
// name, which the activation context maps to the system's side-by-side store before any
// folder is searched, while the context redirects it; else from the system folder.
HMODULE load_side_by_side_library(const wchar_t* dll);

// The function of that name in a loaded module, or null; every look-up of the launcher's
// own code goes through here, so that a test can make it fail.
FARPROC find_function(HMODULE module, const char* name);

// For tests: the look-ups of these functions fail from now on, as on a Windows without
// them (an empty list ends that). Called while no other thread looks up; the product never
// calls it.
void fail_lookups_for_test(std::vector<std::string> names);

// Null when the DLL or the function is not there.
template <typename Function>
Function system_function(const wchar_t* dll, const char* name) {
    // Through void(*)(): GetProcAddress's generic type converts to any function type.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(find_function(load_system_library(dll), name)));
}

// The same for a DLL that the manifest redirects (load_side_by_side_library).
template <typename Function>
Function side_by_side_function(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(find_function(load_side_by_side_library(dll), name)));
}

// InitCommonControlsEx of the common controls that the manifest names (side by side),
// loaded once this process has set its DLL search to the system folder, so that nothing
// they load for themselves comes from the program's folder. False when it failed.
inline bool init_common_controls(DWORD classes) {
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static const auto init =
        side_by_side_function<InitFunction>(L"comctl32.dll", "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX controls{sizeof(controls), classes};
    return init && init(&controls);
}

}  // namespace korvel::win32
