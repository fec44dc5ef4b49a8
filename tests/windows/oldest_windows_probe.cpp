// The launcher's start as on an older Windows, in a process of its own, for the tests that
// plant DLLs or set the display's scale (both are read when a process starts):
//   korvel_oldest_windows_probe.exe <report file> [function whose look-up fails]...
// Limits the DLL search as the launcher does, loads the DLLs the launcher loads itself,
// opens the splash window, and writes one "name=value" line each to the report.
#include <windows.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/system_library.h"
#include "platform/win32/text_conversion.h"
#include "platform/win32/window/splash_window.h"
#include "platform/win32/window/window_dpi.h"

namespace {

std::string module_path(HMODULE module) {
    if (!module) return "(none)";
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return korvel::win32::to_utf8(std::wstring(path, n));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace korvel::win32;
    if (argc < 2) return 2;
    std::vector<std::string> failing;
    for (int k = 2; k < argc; ++k) failing.push_back(to_utf8(argv[k]));
    fail_lookups_for_test(failing);
    restrict_dll_search();

    std::ofstream report(argv[1]);
    report << "flags=" << dll_search_flags_supported() << "\n";
    report << "comctl32=" << module_path(load_side_by_side_library(L"comctl32.dll")) << "\n";
    report << "task_dialogs="
           << (side_by_side_function<FARPROC>(L"comctl32.dll", "TaskDialogIndirect") != nullptr)
           << "\n";
    for (const wchar_t* dll : {L"uxtheme.dll", L"oleacc.dll", L"shcore.dll"})
        report << to_utf8(dll) << "=" << module_path(load_system_library(dll)) << "\n";

    Win32SplashWindow window(GetModuleHandleW(nullptr));
    window.open();
    if (!window.is_open()) return 3;
    const WindowDpi dpi = find_window_dpi(window.handle());
    RECT client{};
    GetClientRect(window.handle(), &client);
    report << "dpi=" << dpi.dpi << "\nsource=" << static_cast<int>(dpi.source)
           << "\nwindow_dpi=" << window.dpi() << "\nclient=" << client.right << "x" << client.bottom
           << "\n";
    // The taskbar's and Alt+Tab's icons, made for the window's scale.
    for (const auto& [name, which] :
         {std::pair{"big_icon", ICON_BIG}, {"small_icon", ICON_SMALL}}) {
        const auto icon = reinterpret_cast<HICON>(
            SendMessageW(window.handle(), WM_GETICON, static_cast<WPARAM>(which), 0));
        ICONINFO info{};
        BITMAP bits{};
        if (icon && GetIconInfo(icon, &info)) {
            (void)GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bits, &bits);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
        report << name << "=" << bits.bmWidth << "\n";
    }
    return report.good() ? 0 : 4;
}
