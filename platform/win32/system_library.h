#pragma once
// A function of a DLL that is not one of the system's known DLLs, loaded from the system
// folder only: a DLL of that name planted beside the program, or in the folder it was
// started from, is never taken for it.
#include <windows.h>
// windows.h first: the other system headers need its types.
#include <commctrl.h>

namespace korvel::win32 {

// Null when the DLL or the function is not there. The DLL stays loaded for the process's
// life.
template <typename Function>
Function system_function(const wchar_t* dll, const char* name) {
    const HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    // Through void(*)(): GetProcAddress's generic type converts to any function type.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// InitCommonControlsEx of the common controls that the manifest names (side by side),
// loaded once this process has set its DLL search to the system folder, so that nothing
// they load for themselves comes from the program's folder. False when it failed.
inline bool init_common_controls(DWORD classes) {
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static const auto init =
        system_function<InitFunction>(L"comctl32.dll", "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX controls{sizeof(controls), classes};
    return init && init(&controls);
}

}  // namespace korvel::win32
