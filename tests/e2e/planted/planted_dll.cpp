// A DLL that must never be loaded: planted beside the launcher under the name of a DLL the
// launcher uses, it leaves "<its own file name>.loaded" in the folder that
// KORVEL_PLANTED_MARKERS names as soon as any process loads it. Kernel32 only, so that it
// can stand in for any DLL.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t marker[MAX_PATH * 2];
    const DWORD folder = GetEnvironmentVariableW(L"KORVEL_PLANTED_MARKERS", marker, MAX_PATH);
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, module, MAX_PATH);
    if (folder == 0 || folder >= MAX_PATH || length == 0 || length >= MAX_PATH) return TRUE;
    const wchar_t* name = module;
    for (const wchar_t* p = module; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    lstrcatW(marker, L"\\");
    lstrcatW(marker, name);
    lstrcatW(marker, L".loaded");
    const HANDLE file =
        CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}
