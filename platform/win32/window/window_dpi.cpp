#include "platform/win32/window/window_dpi.h"

#include <shellscalingapi.h>

#include "platform/win32/system_library.h"
#include "platform/win32/window/window_fonts.h"

namespace korvel::win32 {

// Looked up at each call, not once: a window asks for its DPI only when it is made or its
// scale changes.
WindowDpi find_window_dpi(HWND window) {
    if (window) {
        // user32 is in the process from its start.
        const auto for_window =
            reinterpret_cast<decltype(&::GetDpiForWindow)>(reinterpret_cast<void (*)()>(
                find_function(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
        if (const UINT dpi = for_window ? for_window(window) : 0; dpi > 0)
            return {static_cast<int>(dpi), DpiSource::window};
        const auto for_monitor =
            system_function<decltype(&::GetDpiForMonitor)>(L"shcore.dll", "GetDpiForMonitor");
        UINT x = 0, y = 0;
        if (for_monitor &&
            SUCCEEDED(for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                                  MDT_EFFECTIVE_DPI, &x, &y)) &&
            y > 0)
            return {static_cast<int>(y), DpiSource::monitor};
    }
    return {system_dpi(), DpiSource::system};
}

int metric_at(int index, int dpi) {
    using MetricsFunction = int(WINAPI*)(int, UINT);
    static const auto metrics_for_dpi =
        system_function<MetricsFunction>(L"user32.dll", "GetSystemMetricsForDpi");
    if (metrics_for_dpi && dpi > 0) {
        if (const int value = metrics_for_dpi(index, static_cast<UINT>(dpi)); value > 0)
            return value;
    }
    return MulDiv(GetSystemMetrics(index), dpi > 0 ? dpi : system_dpi(), system_dpi());
}

ui::Size outer_size_at(ui::Size client, DWORD style, DWORD ex_style, int dpi) {
    using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi =
        system_function<AdjustFunction>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT frame{0, 0, client.width, client.height};
    if (!adjust_for_dpi ||
        !adjust_for_dpi(&frame, style, FALSE, ex_style, static_cast<UINT>(dpi))) {
        // Start again from the client size: the failed call may have changed the rectangle. This
        // fallback takes no account of dpi.
        frame = {0, 0, client.width, client.height};
        (void)AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    }
    // Left and top go negative: a 400 wide client with 8 pixel borders runs from -8 to 408, so
    // 416.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace korvel::win32
