#pragma once
// The DPI a window is drawn at, and its outer size at a DPI. The launcher is per-monitor
// aware where Windows offers it (its manifest); the functions that say so are looked up,
// since Windows before 10 (1607) has none of them.
#include <windows.h>

#include "ui/geometry.h"

namespace korvel::win32 {

// The window's DPI: its monitor's under per-monitor awareness, else the system's.
int window_dpi(HWND window);

// The outer size of a window of that style around `client` at `dpi` (the system's metrics
// at that DPI where Windows has them).
ui::Size outer_size_at(ui::Size client, DWORD style, DWORD ex_style, int dpi);

}  // namespace korvel::win32
