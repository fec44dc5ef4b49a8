#include "platform/win32/window/window_dpi.h"

#include "platform/win32/system_library.h"
#include "platform/win32/window/window_fonts.h"

namespace korvel::win32 {

int window_dpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto get_dpi_for_window =
        system_function<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = get_dpi_for_window && window ? get_dpi_for_window(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : system_dpi();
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
        frame = {0, 0, client.width, client.height};
        (void)AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace korvel::win32
