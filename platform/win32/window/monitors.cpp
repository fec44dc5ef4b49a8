/*
 * Lists the desktop's monitors by letting the system call back once for each and collecting the
 * results in a vector owned by monitors_now.
 */
#include "platform/win32/window/monitors.h"

#include <windows.h>

namespace korvel::win32 {
namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) noexcept {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // A monitor that cannot be queried is left out; TRUE goes on to the next.
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    const auto rect = [](const RECT& r) { return ui::Rect{r.left, r.top, r.right, r.bottom}; };
    // push_back can throw, and no exception may leave this callback.
    try {
        reinterpret_cast<std::vector<ui::Monitor>*>(data)->push_back(
            {rect(info.rcMonitor), rect(info.rcWork), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    } catch (...) {
        return FALSE;  // out of memory: place on what was found so far
    }
    return TRUE;
}

}  // namespace

std::vector<ui::Monitor> monitors_now() {
    std::vector<ui::Monitor> monitors;
    (void)EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

}  // namespace korvel::win32
