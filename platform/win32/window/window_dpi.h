#pragma once
// The DPI a window is drawn at, and its outer size at a DPI. The launcher is per-monitor
// aware where Windows offers it (its manifest); the functions that say so are looked up,
// since Windows before 10 (1607) has none of them, and Windows before 8.1 none at all.
#include <windows.h>

#include "ui/geometry.h"

namespace korvel::win32 {

// Which of the system's answers a window's DPI came from, newest first.
enum class DpiSource { window, monitor, system };
struct WindowDpi {
    int dpi;
    DpiSource source;
};

// The window's DPI: its own (Windows 10 1607 and later), else its monitor's (8.1 and
// later: after a change of scale without signing out, no longer the system's), else the
// system's.
WindowDpi find_window_dpi(HWND window);
inline int window_dpi(HWND window) { return find_window_dpi(window).dpi; }

// A system metric (an icon's size, say) at `dpi`: the system's own figure for that DPI
// where Windows has one (10, 1607 and later), else the system DPI's figure scaled.
int metric_at(int index, int dpi);

// The outer size of a window of that style around `client` at `dpi` (the system's metrics
// at that DPI where Windows has them).
ui::Size outer_size_at(ui::Size client, DWORD style, DWORD ex_style, int dpi);

}  // namespace korvel::win32
