#pragma once
// A function of a DLL that is not one of the system's known DLLs, loaded from the system
// folder only: a DLL of that name planted beside the program, or in the folder it was
// started from, is never taken for it.
#include <windows.h>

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

}  // namespace korvel::win32
